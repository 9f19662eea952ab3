// A window holding one scroll box, for the end-to-end tests under a real X server.
// Usage: viewer_test_window IMAGE OUT
// Keys: Ctrl+R rubber band (marching), Ctrl+D drag, Ctrl+0 redraw (back to the
// corner), Ctrl+X crop to the selection, Ctrl+S save the image to OUT, Ctrl+I print
// the state on stdout as one line:
//   state H V zoom Z image W H rect L T R B band L T R B|none
#include "imaging/Exceptions.h"
#include "imaging/formats/GraphicRegistry.h"
#include "viewer/ImageScrollBox.h"
#include "viewer/RubberbandMouseHandler.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <iostream>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: viewer_test_window IMAGE OUT\n";
        return 2;
    }
    const std::string out = argv[2];
    RegisterProgramFormats();

    QWidget window;
    window.setWindowTitle("Viewer Test");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new TImageScrollBox(&window);
    layout->addWidget(box);
    window.resize(400, 300);
    box->SetZoomMode(zmPercent);
    box->OnRubberbandChange = [](const TRect& R) {
        std::cout << "band-change " << R.Left << ' ' << R.Top << ' ' << R.Right << ' ' << R.Bottom
                  << std::endl;
    };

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
    shortcut("Ctrl+R", [box] {
        box->SetMouseMode(imRubberband);
        dynamic_cast<TRubberbandMouseHandler*>(box->MouseHandler())->SetMarching(true);
    });
    shortcut("Ctrl+D", [box] { box->SetMouseMode(imDrag); });
    shortcut("Ctrl+0", [box] { box->Redraw(false); });
    shortcut("Ctrl+X", [box] { box->CropToSelection(); });
    shortcut("Ctrl+S", [box, out] {
        box->SaveToFile(out);
        std::cout << "saved" << std::endl;
    });
    shortcut("Ctrl+I", [box] {
        const TRect r = box->ImageRect();
        std::cout << "state " << box->HorzScrollPosition() << ' ' << box->VertScrollPosition()
                  << " zoom " << std::lround(box->ZoomPercent()) << " image "
                  << box->Graphic().Width() << ' ' << box->Graphic().Height() << " rect " << r.Left
                  << ' ' << r.Top << ' ' << r.Right << ' ' << r.Bottom << " band ";
        auto* band = dynamic_cast<TRubberbandMouseHandler*>(box->MouseHandler());
        if (band && band->HasSelection()) {
            const TRect b = band->BandRect();
            std::cout << b.Left << ' ' << b.Top << ' ' << b.Right << ' ' << b.Bottom;
        } else {
            std::cout << "none";
        }
        std::cout << " client " << box->ClientWidth() << ' ' << box->ClientHeight() << std::endl;
    });

    window.show();
    try {
        box->LoadPage(argv[1], 1);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    std::cout << "ready" << std::endl;
    return app.exec();
}
