/*
 * Connects annotations to the rest of the program. It installs the mouse-handler factory on the
 * image scroll box, reads the screen's logical resolution, and burns an annotation string into an
 * image by running a temporary editor through the viewer's steps.
 */
#include "viewer/annotations/AnnotationsModule.h"

#include "imaging/DibGraphic.h"
#include "imaging/transforms/ImageFormatTransform.h"
#include "viewer/ImageScrollBox.h"
#include "viewer/annotations/AnnotationMouseHandler.h"
#include "viewer/annotations/AnnotationsEditor.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

void RegisterAnnotationHandler() {
    TImageScrollBox::AnnotationHandlerFactory = [](TImageScrollBox& ScrollBox) {
        return new TAnnotationMouseHandler(ScrollBox);
    };
}

int ScreenPixelsPerInch() {
    // Without a GUI application, as in command-line use, there is no screen to ask, so 96 is
    // returned.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 96;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
}

void BurnAnnotations(TDibGraphic& Graphic, const std::string& Annotations) {
    // The same steps as the viewer: marks in step with the image, all shown (as every
    // redraw shows them), read, and drawn at 100 percent.
    TAnnotationsEditor editor;
    editor.SetDisplayRect({0, 0, Graphic.Width(), Graphic.Height()});
    editor.SetDisplayResolution(ScreenPixelsPerInch());
    editor.SetZoom(100);
    // Loading comes before the true-colour conversion, so a string that fails to read throws while
    // Graphic is still untouched.
    editor.LoadFromString(Annotations);
    editor.SetVisible(true);
    TImageFormatTransform toTrueColor;
    toTrueColor.TargetFormat = ifTrueColor;
    toTrueColor.Apply(Graphic);
    editor.DrawInto(Graphic);
}
