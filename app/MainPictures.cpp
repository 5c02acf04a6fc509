// The pictures of the ID3v2 tag in the window: the thumbnail of the front cover beside the
// ID3v2 rows, the large view, and the commands that add, remove and save pictures. An edit
// changes the tag object of the ID3v2 pane, which the pane's Save writes and its Undo reads
// again, like the rows.
#include "app/Main.h"

#include "app/ErrorGuard.h"
#include "display/BandRows.h"
#include "mpeg/MPEGaudio.h"
#include "shell/DialogService.h"
#include "shell/FileName.h"
#include "tags/PictureInfo.h"
#include "ui/Band.h"
#include "ui/BarManager.h"
#include "ui/DropFilesTarget.h"
#include "ui/InspectorGrid.h"
#include "ui/PictureView.h"

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMimeDatabase>
#include <QSaveFile>
#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillon {

namespace {

using Picture = std::decay_t<decltype(std::declval<const TID3v2&>().Pictures())>::value_type;

// ID3v2 picture type codes: 3 is the front cover and 0 is "other".
constexpr std::uint8_t kFrontCover = 3;
constexpr std::uint8_t kOtherPicture = 0;

const QString kImageFilter = QStringLiteral("JPEG and PNG pictures (*.jpg *.jpeg *.png)");
const QString kNotAPicture = QStringLiteral("\"%1\" is not a JPEG or PNG picture");
const QString kReadError = QStringLiteral("Cannot read \"%1\"");
const QString kWriteError = QStringLiteral("Error writing picture to \"%1\"");

// The tag's strings are taken as UTF-8.
QString fromStd(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The size is given explicitly, so zero bytes inside the picture data are kept.
QByteArray bytesOf(const std::string& data) {
    return QByteArray(data.data(), qsizetype(data.size()));
}

// The picture a holder of the tag shows first: the front cover, else the first; -1 for none.
int shownPicture(const std::vector<Picture>& pictures) {
    // Example: types {0, 3, 0} give 1, types {0, 0} give 0, and an empty list gives -1.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i].type == kFrontCover)
            return int(i);
    }
    return pictures.empty() ? -1 : 0;
}

// What tag readers everywhere take: JPEG and PNG, known by their first bytes.
QString pictureMime(const QByteArray& data) {
    // Only the leading bytes are checked. Data that starts with anything else gives an empty
    // string, which addPictureFiles refuses.
    if (data.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("image/png");
    return QString();
}

} // namespace

// The thumbnail stays hidden until showPictures finds a picture. Files dropped on it are added
// with warnings on.
void TfmMain::createPictureThumbnail() {
    imID3v2Picture = new PictureThumbnail;
    imID3v2Picture->setObjectName("imID3v2Picture");
    imID3v2Picture->hide();
    auto* drop = new DropFilesTarget(imID3v2Picture);
    drop->setObjectName("dfID3v2Picture");
    connect(drop, &DropFilesTarget::dropped, this, [this](const QStringList& paths, const QPoint&) {
        runGuarded([&] { addPictureFiles(paths, true); });
    });
    connect(imID3v2Picture, &PictureThumbnail::clicked, this,
            [this] { runGuarded([this] { imID3v2PictureClick(); }); });
}

// The thumbnail has a line of its own under the rows, which keep the whole width: the band
// grows by that line while a picture is shown.
void TfmMain::placePictureThumbnail() {
    // The second pane is the ID3v2 pane. isVisibleTo asks for the thumbnail's own visibility
    // relative to the band, even while the band itself is hidden.
    Band* band = m_panes[1].widgets().band;
    const int line = imID3v2Picture->isVisibleTo(band)
                         ? imID3v2Picture->height() + 2 * TagPane::BelowRowsMargin
                         : 0;
    band->setExpandedHeight(ID3v2Band().height + line);
}

// Each command is linked into the Tags menu and also added to the thumbnail, whose context menu
// lists the thumbnail's actions.
void TfmMain::createPictureCommands() {
    struct PictureCommand {
        const char* name;
        const char* caption;
        const char* hint;
        void (TfmMain::*handler)();
    };
    const PictureCommand commands[] = {
        {"bbShowPictures", "Show &Pictures...", "Show the pictures of the ID3v2 tag",
         &TfmMain::imID3v2PictureClick},
        {"bbAddPicture", "&Add Picture...", "Add a picture to the ID3v2 tag",
         &TfmMain::bbAddPictureClick},
        {"bbRemovePicture", "&Remove Picture", "Remove the picture from the ID3v2 tag",
         &TfmMain::bbRemovePictureClick},
        {"bbSavePictureAs", "&Save Picture As...", "Save the picture as a file",
         &TfmMain::bbSavePictureAsClick},
    };
    QMenu* tags = BarManager->submenu("bbTags");
    // A group of their own in the Tags menu, whatever else it holds.
    const bool group = BarManager->linkCount(tags) > 0;
    for (const PictureCommand& c : commands) {
        quillon::BarManager::Command command;
        command.name = c.name;
        command.caption = c.caption;
        command.hint = c.hint;
        command.category = "Tags";
        QAction* action = BarManager->addCommand(command);
        connect(action, &QAction::triggered, this,
                [this, handler = c.handler](bool) { runGuarded([&] { (this->*handler)(); }); });
        BarManager->addLink(tags, command.name, group && &c == commands);
        imID3v2Picture->addAction(action);
    }
    imID3v2Picture->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The commands start in the state the current file allows.
    updatePictureCommands();
}

// The first row of the ID3v2 grid stands for the pane's read-only state. A null AudioFile or a
// read in progress also disables every picture command.
bool TfmMain::picturesEditable() const {
    return AudioFile && !readingInBackground() && !m_panes[1].widgets().grid->row(0)->isReadOnly();
}

void TfmMain::updatePictureCommands() {
    const bool editable = picturesEditable();
    // Show, Remove and Save As also need at least one picture; Add needs only the editable pane.
    const bool any = editable && !AudioFile->ID3v2Tag().Pictures().empty();
    BarManager->action("bbAddPicture")->setEnabled(editable);
    for (const char* name : {"bbShowPictures", "bbRemovePicture", "bbSavePictureAs"})
        BarManager->action(name)->setEnabled(any);
}

// Call this after each change to the tag's picture list. An open dialog is refilled, and its
// selection returns to the shown picture.
void TfmMain::showPictures() {
    const std::vector<Picture>& pictures = AudioFile->ID3v2Tag().Pictures();
    const int shown = shownPicture(pictures);
    imID3v2Picture->setPicture(shown < 0 ? QByteArray() : bytesOf(pictures[shown].data));
    imID3v2Picture->setVisible(shown >= 0);
    placePictureThumbnail();
    if (m_pictureDialog && m_pictureDialog->isVisible())
        fillPictureDialog(shown);
    updatePictureCommands();
}

// Empties the display only. The tag itself is left unchanged.
void TfmMain::clearPictures() {
    imID3v2Picture->setPicture(QByteArray());
    imID3v2Picture->hide();
    placePictureThumbnail();
    if (m_pictureDialog && m_pictureDialog->isVisible())
        m_pictureDialog->setPictures({}, -1);
    updatePictureCommands();
}

// The entries follow the tag's order, so a dialog index is a tag index, as currentPicture assumes.
void TfmMain::fillPictureDialog(int current) {
    QList<PictureEntry> entries;
    for (const Picture& picture : AudioFile->ID3v2Tag().Pictures()) {
        entries.append({QString::fromLatin1(pictureTypeName(picture.type).data(),
                                            qsizetype(pictureTypeName(picture.type).size())),
                        fromStd(picture.mime), fromStd(picture.description),
                        bytesOf(picture.data)});
    }
    m_pictureDialog->setPictures(entries, current);
}

// The dialog's selection wins while the dialog is visible and the selection is in range. Otherwise
// the picture the thumbnail shows is used.
int TfmMain::currentPicture() const {
    const std::vector<Picture>& pictures = AudioFile->ID3v2Tag().Pictures();
    if (m_pictureDialog && m_pictureDialog->isVisible()) {
        const int chosen = m_pictureDialog->currentIndex();
        if (chosen >= 0 && chosen < int(pictures.size()))
            return chosen;
    }
    return shownPicture(pictures);
}

// Not modal: the list and the panes stay at hand, and the view follows the pane's pictures.
void TfmMain::imID3v2PictureClick() {
    if (!picturesEditable() || AudioFile->ID3v2Tag().Pictures().empty())
        return;
    // The dialog is created once and kept. Its list shares the Remove and Save As actions, so
    // their enabled state follows updatePictureCommands.
    if (!m_pictureDialog) {
        m_pictureDialog = new PictureDialog(this);
        m_pictureDialog->list()->setContextMenuPolicy(Qt::ActionsContextMenu);
        for (const char* name : {"bbRemovePicture", "bbSavePictureAs"})
            m_pictureDialog->list()->addAction(BarManager->action(name));
    }
    fillPictureDialog(shownPicture(AudioFile->ID3v2Tag().Pictures()));
    m_pictureDialog->show();
    m_pictureDialog->raise();
}

// All or nothing. The edits go to a copy of the list, so one unreadable or non-picture file
// returns false and leaves the tag unchanged, dropping the earlier files of the same batch too.
// With warn off, the failure is silent.
bool TfmMain::addPictureFiles(const QStringList& paths, bool warn) {
    if (!picturesEditable() || paths.isEmpty())
        return false;
    std::vector<Picture> pictures = AudioFile->ID3v2Tag().Pictures();
    // The first picture added becomes the front cover unless the tag has one.
    bool hasFront = std::any_of(pictures.begin(), pictures.end(),
                                [](const Picture& p) { return p.type == kFrontCover; });
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (warn)
                dialogs().warning(kReadError.arg(displayFileName(path)));
            return false;
        }
        const QByteArray data = file.readAll();
        const QString mime = pictureMime(data);
        if (mime.isEmpty()) {
            if (warn)
                dialogs().warning(kNotAPicture.arg(displayFileName(path)));
            return false;
        }
        Picture picture;
        // Example: a tag without a front cover that gets two files stores the first as type 3 and
        // the second as type 0.
        picture.type = hasFront ? kOtherPicture : kFrontCover;
        hasFront = true;
        picture.mime = mime.toStdString();
        picture.data = data.toStdString();
        pictures.push_back(std::move(picture));
    }
    AudioFile->ID3v2Tag().SetPictures(std::move(pictures));
    // Only the picture list changed, but the whole ID3v2 pane is marked modified, so its Save
    // writes the tag.
    m_panes[1].setModified(true);
    showPictures();
    return true;
}

void TfmMain::bbAddPictureClick() {
    if (!picturesEditable())
        return;
    // Covers are kept beside the audio files: the box opens in the current file's folder.
    const QString path = dialogs().openFileName(QStringLiteral("Add Picture"), kImageFilter,
                                                CurrentFile.left(CurrentFile.lastIndexOf('/')));
    if (!path.isEmpty())
        addPictureFiles({path}, true);
}

void TfmMain::bbRemovePictureClick() {
    if (!picturesEditable())
        return;
    const int index = currentPicture();
    if (index < 0)
        return;
    std::vector<Picture> pictures = AudioFile->ID3v2Tag().Pictures();
    // Removing a front cover promotes nothing. shownPicture then falls back to the first picture
    // left, so {3, 0} minus index 0 shows the type 0 picture.
    pictures.erase(pictures.begin() + index);
    AudioFile->ID3v2Tag().SetPictures(std::move(pictures));
    m_panes[1].setModified(true);
    showPictures();
}

void TfmMain::bbSavePictureAsClick() {
    if (!picturesEditable())
        return;
    const int index = currentPicture();
    if (index < 0)
        return;
    const Picture& picture = AudioFile->ID3v2Tag().Pictures()[std::size_t(index)];
    // The suffix comes from the stored MIME type, for example "jpg" for image/jpeg. An unknown
    // type gives no suffix and a filter of all files.
    const QString suffix = QMimeDatabase().mimeTypeForName(fromStd(picture.mime)).preferredSuffix();
    // The folder keeps its trailing slash, and the suggested name is the picture's type name in
    // the current file's folder.
    const QString folder = CurrentFile.left(CurrentFile.lastIndexOf(QLatin1Char('/')) + 1);
    const QString name = QString::fromLatin1(pictureTypeName(picture.type).data(),
                                             qsizetype(pictureTypeName(picture.type).size()));
    const QString path = dialogs().saveFileName(
        QStringLiteral("Save Picture As"),
        folder + name + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix),
        QStringLiteral("Pictures (*.%1);;All files (*)").arg(suffix.isEmpty() ? "*" : suffix));
    if (path.isEmpty())
        return;
    // QSaveFile replaces the target only on commit, so a failed or short write leaves any existing
    // file unchanged.
    QSaveFile file(path);
    const QByteArray data = bytesOf(picture.data);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        dialogs().warning(kWriteError.arg(displayFileName(path)));
}

} // namespace quillon
