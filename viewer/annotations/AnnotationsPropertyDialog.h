#pragma once

#include "imaging/Canvas.h"
#include "imaging/DibGraphic.h"
#include "imaging/Types.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class TGenericMark;

// "Annotation Properties": edits one mark's rectangle, colour, visibility and the
// settings of its kind, on one of four pages (text, rectangle, line, image). Created for
// one use.
//
// The components carry the names the rest of the system and the tests use. The common
// dialogs (colour, font, picture file) go through replaceable choosers so that tests
// can answer them.
class TAnnotationsPropertyDialog : public QDialog {
public:
    explicit TAnnotationsPropertyDialog(QWidget* Parent = nullptr);
    ~TAnnotationsPropertyDialog() override;

    void LoadFromMark(const TGenericMark& Mark);
    // Applies the controls to Mark. Every number is converted before anything changes,
    // so a field that is not a number ("'x' is not a valid integer value") leaves the
    // mark as it was.
    void SaveToMark(TGenericMark& Mark);

    void ButtonFontClick();
    void ButtonLoadClick();
    void ButtonClearClick();
    void ColorButtonClick();

    // "Arial, 12, Bold": name, size, then Bold, Italic, Underline and Strikeout as set.
    static std::string FontDescription(const TFont& Font);

    // The common dialogs; each returns false when cancelled.
    static std::function<bool(TColor& Color)> ChooseColor;
    static std::function<bool(TFont& Font)> ChooseFont;
    static std::function<bool(std::string& FileName)> ChoosePictureFile;
    // The picture file dialog's filter.
    static const char* const kPictureFilter;

    TColor ShapeColor() const { return m_ShapeColor; }
    void SetShapeColor(TColor Value);
    // The preview's picture (empty when cleared).
    TDibGraphic& PreviewPicture() { return *m_Preview; }
    void LoadPreview(const std::string& FileName);
    const TFont& DialogFont() const { return m_Font; }

    QLineEdit* EditTop;
    QLineEdit* EditLeft;
    QLineEdit* EditRight;
    QLineEdit* EditBottom;
    QFrame* ColorShape;
    QPushButton* ColorButton;
    QCheckBox* CheckBoxVisible;
    QStackedWidget* PageControl;
    QWidget* TabSheetText;
    QWidget* TabSheetRectangle;
    QWidget* TabSheetLine;
    QWidget* TabSheetImage;
    QLineEdit* EditFont;
    QPushButton* ButtonFont;
    QPlainTextEdit* MemoText;
    QLineEdit* EditRectanglePen;
    QCheckBox* CheckBoxRectangleHightLight;
    QCheckBox* CheckBoxRectangleFilled;
    QLineEdit* EditLinePen;
    QGroupBox* LineRG;
    QButtonGroup* LineRGButtons;
    QLabel* Image;
    QPushButton* ButtonClear;
    QPushButton* ButtonLoad;
    QCheckBox* TransparentImageCB;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

protected:
    // OK closes only when every number field holds a number.
    void accept() override;

private:
    struct TValues;
    TValues ReadValues() const;
    void ShowFont();
    void ShowPreview();

    TColor m_ShapeColor = 0;
    TFont m_Font;
    std::unique_ptr<TDibGraphic> m_Preview;
    int m_Kind = 0;
};
