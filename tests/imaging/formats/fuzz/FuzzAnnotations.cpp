/*
 * Drives the annotation editor as a fuzz target and builds its seed corpus. FuzzAnnotations copies
 * the input into a string and loads it into an editor over a 64 by 48 display. It then draws the
 * marks into a true-colour image of the same size and writes them back out. MakeAnnotationSeeds
 * builds editors mark by mark and saves their strings. Both call EnsureApplication first, so a Qt
 * application exists before any editor is made.
 */
#include "FuzzAnnotations.h"

#include "imaging/DibGraphic.h"
#include "viewer/annotations/AnnotationsEditor.h"
#include "viewer/annotations/ImageMark.h"
#include "viewer/annotations/LineMark.h"
#include "viewer/annotations/RectangleMark.h"
#include "viewer/annotations/StickNoteMark.h"
#include "viewer/annotations/TextMark.h"

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace fuzz {

namespace {
void EnsureApplication() {
    // An application made elsewhere, such as by the replay test's environment, is reused as is.
    if (QCoreApplication::instance())
        return;
    // The last argument 0 leaves a platform already set in the environment in place.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // These are static because QApplication keeps referring to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "fuzz_annotations";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the process ends with it, after the last input.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}
} // namespace

int FuzzAnnotations(const uint8_t* Data, size_t Size) {
    EnsureApplication();
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    TAnnotationsEditor editor;
    editor.SetDisplayRect({0, 0, 64, 48});
    editor.SetZoom(100);
    // Loading has its own try so that drawing and saving below still run after a failed read.
    try {
        editor.LoadFromString(text);
    } catch (const std::exception&) {
    }
    TDibGraphic image;
    image.NewImage(64, 48, ifTrueColor, nullptr, 96, 96);
    try {
        editor.DrawInto(image);
        editor.SaveToString();
    } catch (const std::exception&) {
    }
    return 0;
}

std::vector<std::string> MakeAnnotationSeeds() {
    EnsureApplication();
    std::vector<std::string> seeds;
    TAnnotationsEditor editor;
    editor.SetDisplayRect({0, 0, 64, 48});
    // One editor grows across the first two seeds: the first holds the note alone, and the second
    // the note plus rectangle, line and text.
    TStickNoteMark* note = editor.AddStickNote();
    note->SetMarkRect({1, 1, 30, 20});
    note->SetText("a (b)\r\n)");
    seeds.push_back(editor.SaveToString());
    TRectangleMark* rect = editor.AddRectangle();
    rect->SetMarkRect({5, 5, 40, 40});
    rect->SetFilled(false);
    TLineMark* line = editor.AddLine();
    line->SetMarkRect({0, 0, 63, 47});
    line->SetLineDirection(1);
    TTextMark* text = editor.AddText();
    text->SetMarkRect({2, 2, 60, 30});
    seeds.push_back(editor.SaveToString());
    // Each format gives one seed with two image marks: one holding a 3 by 2 picture of that
    // format, and one with only a rectangle.
    for (TImageFormat format : {ifBlackWhite, ifGray256, ifTrueColor}) {
        TAnnotationsEditor images;
        TImageMark* mark = images.AddImage();
        mark->SetMarkRect({3, 3, 20, 20});
        TDibGraphic picture;
        picture.NewImage(3, 2, format, nullptr, 96, 96);
        mark->SetPicture(picture.SaveToDib());
        images.AddImage()->SetMarkRect({1, 2, 3, 4});
        seeds.push_back(images.SaveToString());
    }
    return seeds;
}

} // namespace fuzz
