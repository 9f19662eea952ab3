// A window with one scroll box in annotate mode, for the end-to-end tests under a real X
// server. Usage: annotations_test_window IMAGE OUT
// Keys: Ctrl+1 zoom 100, Ctrl+2 zoom 200, Ctrl+S save the image to OUT, Ctrl+I print
// the state as lines:
//   state zoom Z origin X Y marks N        (origin: the image's top-left on the screen)
//   mark I L T R B color #RRGGBB at X Y W H   (X Y W H: on the screen)
// The colour dialog answers red at once (prints "color-chosen"); errors print "error".
#include "imaging/formats/GraphicRegistry.h"
#include "viewer/DisplayImage.h"
#include "viewer/ImageScrollBox.h"
#include "viewer/annotations/AnnotationMouseHandler.h"
#include "viewer/annotations/AnnotationsModule.h"
#include "viewer/annotations/AnnotationsPropertyDialog.h"
#include "viewer/annotations/GenericMark.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: annotations_test_window IMAGE OUT\n";
        return 2;
    }
    const std::string out = argv[2];
    RegisterProgramFormats();
    RegisterAnnotationHandler();
    TAnnotationMouseHandler::ErrorReporter = [](const std::string& Message) {
        std::cout << "error " << Message << std::endl;
    };
    TAnnotationsPropertyDialog::ChooseColor = [](TColor& Color) {
        Color = 0xFF0000;
        std::cout << "color-chosen" << std::endl;
        return true;
    };

    QWidget window;
    window.setWindowTitle("Annotations Test");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new TImageScrollBox(&window);
    layout->addWidget(box);
    window.resize(500, 400);
    box->SetZoomMode(zmPercent);

    auto shortcut = [&window](const char* Keys, std::function<void()> Action) {
        auto* s = new QShortcut(QKeySequence(Keys), &window);
        QObject::connect(s, &QShortcut::activated, [Action] {
            try {
                Action();
            } catch (const std::exception& e) {
                std::cout << "error " << e.what() << std::endl;
            }
        });
    };
    shortcut("Ctrl+1", [box] { box->SetZoomPercent(100); });
    shortcut("Ctrl+2", [box] { box->SetZoomPercent(200); });
    shortcut("Ctrl+S", [box, out] {
        box->SaveToFile(out);
        std::cout << "saved" << std::endl;
    });
    shortcut("Ctrl+I", [box] {
        auto* handler = dynamic_cast<TAnnotationMouseHandler*>(box->MouseHandler());
        const QPoint origin = box->DisplayImage().mapToGlobal(QPoint(0, 0));
        TAnnotationsEditor& editor = handler->Editor();
        std::cout << "state zoom " << std::lround(box->ZoomPercent()) << " origin " << origin.x()
                  << ' ' << origin.y() << " marks " << editor.Count() << '\n';
        for (int i = 0; i < editor.Count(); ++i) {
            TGenericMark* m = editor.Marks(i);
            const TRect r = m->MarkRect();
            const QPoint at = m->mapToGlobal(QPoint(0, 0));
            char color[16];
            std::snprintf(color, sizeof color, "#%06x", m->MarkColor() & 0xFFFFFFu);
            std::cout << "mark " << i << ' ' << r.Left << ' ' << r.Top << ' ' << r.Right << ' '
                      << r.Bottom << " color " << color << " at " << at.x() << ' ' << at.y() << ' '
                      << m->width() << ' ' << m->height() << '\n';
        }
        std::cout << "end" << std::endl;
    });

    window.show();
    box->SetMouseMode(imAnnotate);
    try {
        box->LoadPage(argv[1], 1);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    std::cout << "ready" << std::endl;
    return app.exec();
}
