// The File and Edit menus of the viewer.
#include "app/Application.h"
#include "app/FileDialogs.h"
#include "app/LvMainForm.h"
#include "app/RecentFiles.h"
#include "app/UpDown.h"
#include "imaging/Clipboard.h"
#include "imaging/Exceptions.h"
#include "imaging/formats/DcxGraphic.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/TiffGraphic.h"
#include "viewer/ImageScrollBox.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

// Only the two print commands are connected one by one; every other File and Edit command goes
// through the handlers table below.
void TLVMainForm::BuildFileEditMenus() {
    File1 = menuBar()->addMenu("&File");
    OpenMenu = File1->addAction("&Open ...");
    OpenMenu->setShortcut(QKeySequence("Ctrl+O"));
    SaveMenu = File1->addAction("&Save");
    SaveMenu->setShortcut(QKeySequence("Ctrl+S"));
    SaveAsMenu = File1->addAction("Save &As ...");
    File1->addSeparator();
    AppendtoTIFFMenu = File1->addAction("A&ppend to TIFF file ...");
    AppendtoDCXMenu = File1->addAction("App&end to DCX file ...");
    File1->addSeparator();
    PrintMenu = File1->addAction("&Print ...");
    PrintSetupMenu = File1->addAction("P&rint Setup ...");
    File1->addSeparator();
    ScanMenu = File1->addAction("S&can ...");
    SelectScannerMenu = File1->addAction("Se&lect Scanner ...");
    File1->addSeparator();
    RecentFilesMenu = File1->addMenu("Recen&t Files");
    File1->addSeparator();
    ExitMenu = File1->addAction("E&xit");
    connect(PrintMenu, &QAction::triggered, this, Guarded([this] { PrintMenuClick(); }));
    connect(PrintSetupMenu, &QAction::triggered, this, Guarded([this] { PrintSetupMenuClick(); }));

    Edit1 = menuBar()->addMenu("&Edit");
    UndoMenu = Edit1->addAction("&Undo");
    UndoMenu->setShortcut(QKeySequence("Ctrl+Z"));
    Edit1->addSeparator();
    CopyMenu = Edit1->addAction("&Copy");
    CopyMenu->setShortcut(QKeySequence("Ctrl+C"));
    // Copy and Paste start disabled, and UpdateCommands enables them from the viewer's state.
    CopyMenu->setEnabled(false);
    PasteMenu = Edit1->addAction("Paste New Image");
    PasteMenu->setShortcut(QKeySequence("Ctrl+V"));
    PasteMenu->setEnabled(false);
    Edit1->addSeparator();
    CopySelectionMenu = Edit1->addAction("C&opy Selection");
    PasteIntoSelectionMenu = Edit1->addAction("Paste &Into Selection");
    CroptoSelectionMenu = Edit1->addAction("C&rop to Selection");
    ZoomtoSelectionMenu = Edit1->addAction("&Zoom to Selection");

    // Adding a File or Edit command means adding its action and handler here, so that it gets
    // connected through Guarded.
    const std::pair<QAction*, void (TLVMainForm::*)()> handlers[] = {
        {OpenMenu, &TLVMainForm::OpenMenuClick},
        {SaveMenu, &TLVMainForm::SaveMenuClick},
        {SaveAsMenu, &TLVMainForm::SaveAsMenuClick},
        {AppendtoTIFFMenu, &TLVMainForm::AppendtoTIFFMenuClick},
        {AppendtoDCXMenu, &TLVMainForm::AppendtoDCXMenuClick},
        {ScanMenu, &TLVMainForm::ScanMenuClick},
        {SelectScannerMenu, &TLVMainForm::SelectScannerMenuClick},
        {ExitMenu, &TLVMainForm::ExitMenuClick},
        {UndoMenu, &TLVMainForm::UndoMenuClick},
        {CopyMenu, &TLVMainForm::CopyMenuClick},
        {PasteMenu, &TLVMainForm::PasteMenuClick},
        {CopySelectionMenu, &TLVMainForm::CopySelectionMenuClick},
        {PasteIntoSelectionMenu, &TLVMainForm::PasteIntoSelectionMenuClick},
        {CroptoSelectionMenu, &TLVMainForm::CroptoSelectionMenuClick},
        {ZoomtoSelectionMenu, &TLVMainForm::ZoomtoSelectionMenuClick},
    };
    for (const auto& [action, handler] : handlers)
        connect(action, &QAction::triggered, this, Guarded([this, h = handler] { (this->*h)(); }));
}

void TLVMainForm::OpenMenuClick() {
    // The save question comes first, so its Cancel aborts before the open dialog appears. An empty
    // name from a cancelled dialog opens nothing.
    ConfirmSaveChanges();
    const std::string name = OpenPictureDialog(this);
    if (!name.empty())
        OpenImageFile(name);
}

void TLVMainForm::SaveMenuClick() {
    // With no file name, Save goes to Save As. That sets ImageFileName and calls back here.
    if (ImageFileName.empty()) {
        SaveAsMenuClick();
        return;
    }
    ImageScrollBox->SaveToFile(ImageFileName);
    // After a save the viewer holds one page, so the page range and edit go back to 1.
    PageUpDown->SetRange(1, 1);
    SetPageEditText("1");
    // Cleared only after SaveToFile returns; a throwing write leaves Modified set.
    Modified = false;
}

void TLVMainForm::SaveAsMenuClick() {
    const std::string name = SavePictureDialog(this, "Save As", GraphicClass<TDibGraphic>(), false);
    if (name.empty())
        return;
    // "shot" is refused and "shot.png" is accepted, since the suffix is what picks the file
    // format.
    if (QFileInfo(QString::fromStdString(name)).suffix().isEmpty()) {
        QMessageBox::information(this, "Snapvane",
                                 "An extension must be specifed to indicate\r the file format.");
        throw EAbort("");
    }
    if (QFileInfo::exists(QString::fromStdString(name))) {
        const QString question =
            "File " + QString::fromStdString(name) + " exists.\r" + " Overwrite ?";
        // Answering No aborts, so the name is left unchanged.
        if (QMessageBox::question(this, "Snapvane", question, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
            throw EAbort("");
    }
    // Only a save that went through takes the new name: a failed write leaves Save
    // pointing at the file it wrote before.
    const std::string previous = ImageFileName;
    ImageFileName = name;
    try {
        SaveMenuClick();
    } catch (...) {
        ImageFileName = previous;
        throw;
    }
    // The title and recent list change only after the save succeeded.
    setWindowTitle(QString::fromStdString(ImageFileName));
    AddRecentFile(ImageFileName);
}

namespace {

void AppendTo(TLVMainForm& Form, const QString& Title, const TGraphicClass* Class) {
    // The last argument is true here, while Save As passes false; an empty name means the dialog
    // was cancelled.
    const std::string name = SavePictureDialog(&Form, Title, Class, true);
    if (name.empty())
        return;
    Form.ImageScrollBox->AppendToFile(name);
    // Clearing the file name makes a later Save go through Save As instead of writing over the
    // multi-page file.
    Form.ImageFileName.clear();
    Form.MultiPageFileName = name;
    Form.setWindowTitle(QString::fromStdString(name));
    // Counted after the append, so the last page is the new one. If FilePageCount reports 4, the
    // range becomes 1..4 and the edit shows 4.
    const int pages = Form.ImageScrollBox->FilePageCount(name);
    Form.PageUpDown->SetRange(1, pages);
    Form.ShowPageNumber(pages);
}

} // namespace

void TLVMainForm::ShowPageNumber(int Page) {
    // Only the edit's text changes, formatted by PageUpDown; no page is loaded.
    SetPageEditText(PageUpDown->PositionText(Page));
}

void TLVMainForm::AppendtoTIFFMenuClick() {
    AppendTo(*this, "Append image to TIFF file", GraphicClass<TTiffGraphic>());
}

void TLVMainForm::AppendtoDCXMenuClick() {
    AppendTo(*this, "Append image to DCX file", GraphicClass<TDcxGraphic>());
}

void TLVMainForm::ExitMenuClick() {
    // Exit on the File menu only hides the window like closing it, but without the save question;
    // the program keeps running in the tray.
    StoreWindowSize();
    hide();
}

void TLVMainForm::AddRecentFile(const std::string& FileName) {
    // A convenience: a settings file that cannot be written costs the list, not the
    // command.
    try {
        m_RecentFiles->Add(FileName);
    } catch (const std::exception&) {
    }
    // The menu is rebuilt even when Add failed, so it always shows what the list holds.
    RebuildRecentFilesMenu();
}

void TLVMainForm::RebuildRecentFilesMenu() {
    // Old items are dropped before the list is re-added in order.
    RecentFilesMenu->clear();
    const std::vector<std::string> files = m_RecentFiles->Items();
    int n = 0;
    for (const std::string& file : files) {
        ++n;
        // Entry n gets the accelerator "&n", and any "&" in a path is doubled so it shows
        // literally: "a&b.png" appears as a&b.png.
        const QString caption =
            QString("&%1 %2").arg(n).arg(QString::fromStdString(file).replace("&", "&&"));
        QAction* action = RecentFilesMenu->addAction(caption);
        // The name is captured by value, so each item keeps its own file after the list changes.
        connect(action, &QAction::triggered, this,
                Guarded([this, file] { RecentFileClick(file); }));
    }
    // An empty list disables the whole submenu.
    RecentFilesMenu->menuAction()->setEnabled(!files.empty());
}

void TLVMainForm::RecentFileClick(const std::string& FileName) {
    ConfirmSaveChanges();
    // A file that no longer exists is dropped from the list and the menu, but the open is still
    // attempted for it.
    if (!QFileInfo::exists(QString::fromStdString(FileName))) {
        try {
            m_RecentFiles->Remove(FileName);
        } catch (const std::exception&) {
        }
        RebuildRecentFilesMenu();
    }
    OpenImageFile(FileName);
}

void TLVMainForm::UndoMenuClick() {
    // One level of undo: the copy is freed after it is restored, so a second Undo finds it empty
    // and does nothing.
    if (UndoGraphic->IsEmpty())
        return;
    ImageScrollBox->AssignGraphic(*UndoGraphic);
    UndoGraphic->FreeImage();
}

void TLVMainForm::CopyMenuClick() {
    Clipboard().Assign(ImageScrollBox->Graphic());
}

void TLVMainForm::PasteMenuClick() {
    ConfirmSaveChanges();
    // Without a bitmap on the clipboard the command ends after the save question and changes
    // nothing.
    if (!Clipboard().HasFormat(kCfBitmap))
        return;
    ImageScrollBox->Graphic().Assign(Clipboard());
    Modified = true;
    // A pasted image belongs to no file, so Save will ask for a name.
    ImageFileName.clear();
    ImageScrollBox->Redraw(true);
}

void TLVMainForm::CopySelectionMenuClick() {
    ImageScrollBox->CopySelection();
}

void TLVMainForm::PasteIntoSelectionMenuClick() {
    TDibGraphic pasted;
    // The clipboard is read before the undo copy is taken, and the undo copy is taken before the
    // paste changes the image.
    pasted.Assign(Clipboard());
    UndoGraphic->Assign(&ImageScrollBox->Graphic());
    ImageScrollBox->PasteIntoSelection(pasted);
    ImageScrollBox->Redraw(true);
}

void TLVMainForm::CroptoSelectionMenuClick() {
    // The undo copy is taken before the crop.
    UndoGraphic->Assign(&ImageScrollBox->Graphic());
    ImageScrollBox->CropToSelection();
}

void TLVMainForm::ZoomtoSelectionMenuClick() {
    ImageScrollBox->ZoomToSelection();
}
