/*
 * Builds the modal About box: a frameless dialog whose raised two-pixel panel surrounds a client
 * area that tiles the paper texture and draws two etched rules. Labels and links sit at fixed
 * pixel positions on that area and paint their own highlight and shadow over a see-through
 * background. An event filter on every child of the client area sends each key press to
 * FormKeyDown, which accepts the dialog. A mouse press goes to FormMouseDown, which also accepts
 * unless the press lands on a link. execute builds the box on the stack and runs it, so it is
 * destroyed when exec returns.
 */
#include "app/About.h"
#include "app/WindowFonts.h"

#include "shell/ShellServices.h"
#include "ui/LinkLabel.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <qdrawutil.h>

namespace quillon {

namespace {

// Colour of the product name and the trademark; the other plain labels take the dialog palette's
// window text colour instead.
const QColor Navy(0, 0, 128);
// Text colour of every link label, set in linkLabel.
const QColor LinkBlue(0, 0, 255);

// Metric-compatible stand-ins where the designed fonts are not installed.
QFont designFont(const char* family, int pixelHeight, bool bold = false) {
    // The function-local static runs the lambda once, on the first call, so faces are registered
    // and substitutions inserted before any font is built; later calls skip it.
    static const bool substituted = [] {
        registerWindowFaces();
        QFont::insertSubstitutions("Times New Roman", {"Liberation Serif", "DejaVu Serif"});
        QFont::insertSubstitutions("Arial", {"Liberation Sans", "DejaVu Sans"});
        return true;
    }();
    // Only the initialiser's side effect matters; the flag itself is never read.
    Q_UNUSED(substituted);
    QFont font(QString::fromLatin1(family));
    // A pixel size rather than a point size keeps the text height fixed against the hard-coded
    // label geometry.
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

// A label whose text stands out of the background: a highlight up and left of the text and,
// unless light, a shadow down and right. Transparent over what lies beneath.
template <typename Base> class Raised : public Base {
public:
    using Base::Base;
    // When true, only the white highlight is drawn; in this dialog only the product name passes
    // false, so only it gets the grey shadow.
    bool light = true;

protected:
    // Replaces the base painting entirely and draws the same text up to three times. The white
    // highlight at (-1,-1) comes first, then the grey shadow at (+1,+1), then the real text on
    // top, so only the edges of the first two show.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(this->font());
        const QRect box = this->contentsRect();
        // Turning alignment and word wrap into drawText flags keeps each label's setAlignment and
        // setWordWrap calls in effect under this custom painting.
        const int flags = int(this->alignment()) | (this->wordWrap() ? Qt::TextWordWrap : 0);
        const QString text = this->text();
        painter.setPen(Qt::white);
        painter.drawText(box.translated(-1, -1), flags, text);
        if (!light) {
            painter.setPen(QColor(128, 128, 128));
            painter.drawText(box.translated(1, 1), flags, text);
        }
        // The palette colour set by plainLabel or linkLabel: navy, link blue or the dialog's text
        // colour.
        painter.setPen(this->palette().color(QPalette::WindowText));
        painter.drawText(box, flags, text);
    }
};

// The label is parented to the client area, so Qt deletes it with the dialog; callers set
// alignment and word wrap afterwards, and the painter reads them on each paint.
QLabel* plainLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                   const QFont& font, const QColor& color, bool light = true) {
    auto* label = new Raised<QLabel>(text, parent);
    label->light = light;
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // The paint event draws no background, so this lets the paper texture show through.
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

LinkLabel* linkLabel(QWidget* parent, const char* name, const QString& caption,
                     const QString& address, const QRect& geometry, bool hint) {
    auto* label = new Raised<LinkLabel>(caption, address, parent);
    label->setObjectName(name);
    QFont font = designFont("Arial", 13);
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, LinkBlue);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // A caption wider than its box grows about the box's centre rather than being clipped.
    QRect box = geometry;
    // The four extra pixels leave room beyond the text's advance; a 200-pixel caption in a
    // 175-pixel box at x 130 (centre 217) becomes a 204-pixel box starting at x 115.
    const int needed = label->fontMetrics().horizontalAdvance(caption) + 4;
    if (needed > box.width())
        box = QRect(box.center().x() - needed / 2, box.y(), needed, box.height());
    label->setGeometry(box);
    if (hint)
        label->setToolTip(address);
    label->setLinkOpener([](const QString& target) { shellServices().open(target); });
    return label;
}

// The client area: the paper texture tiled from the top-left corner and two etched lines.
class PaperBackground : public QWidget {
public:
    // The texture is read once here, and every paint reuses the same pixmap.
    explicit PaperBackground(QWidget* parent) : QWidget(parent) {
        setObjectName("ClientArea");
        m_texture = TfmAbout::backgroundTexture();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Without the texture the area is left unpainted, but the etched rules are still drawn.
        if (!m_texture.isNull())
            painter.drawTiledPixmap(rect(), m_texture);
        for (const int y : {115, 186}) {
            painter.setPen(QColor(128, 128, 128));
            painter.drawLine(93, y, 93 + 247, y);
            painter.setPen(Qt::white);
            painter.drawLine(93, y + 1, 93 + 247, y + 1);
        }
    }

private:
    QPixmap m_texture;
};

} // namespace

QIcon TfmAbout::applicationIcon() {
    // The drawn 32-pixel icon, with the other sizes for scaled screens and the task switcher.
    QIcon icon(QStringLiteral(":/quillon/quillon.png"));
    for (const int size : {16, 22, 24, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/quillon/icons/quillon-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap TfmAbout::backgroundTexture() {
    return QPixmap(QStringLiteral(":/quillon/about-paper.png"));
}

// The dialog is fixed at 357 + 2 × 2 = 361 by 259 + 2 × 2 = 263 pixels, so the absolute child
// positions always fit.
TfmAbout::TfmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("fmAbout");
    setWindowTitle("About Quillon");
    // No title bar and no system menu; the thin dialog frame is drawn by the box itself, so
    // it looks the same under every window manager.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setWindowIcon(applicationIcon());
    setFixedSize(ClientWidth + 2 * FrameWidth, ClientHeight + 2 * FrameWidth);
    setContentsMargins(FrameWidth, FrameWidth, FrameWidth, FrameWidth);

    // Every label below is a child of the client area, so its geometry is in the client area's
    // coordinates, not the dialog's.
    ClientArea = new PaperBackground(this);
    ClientArea->setGeometry(FrameWidth, FrameWidth, ClientWidth, ClientHeight);

    imLogo = new QLabel(ClientArea);
    imLogo->setObjectName("imLogo");
    imLogo->setGeometry(19, 20, 32, 32);
    imLogo->setPixmap(applicationIcon().pixmap(32, 32));
    imLogo->setAttribute(Qt::WA_TranslucentBackground);

    // The product name is centred and wrapped in a 228 by 84 box; laTM is a separate label at x
    // 194 that overlaps the top of that box.
    laProductName = plainLabel(ClientArea, "laProductName", "Quillon", {104, 20, 228, 84},
                               designFont("Times New Roman", 37, true), Navy, false);
    laProductName->setAlignment(Qt::AlignCenter);
    laProductName->setWordWrap(true);
    laTM = plainLabel(ClientArea, "laTM", "TM", {194, 20, 27, 19},
                      designFont("Times New Roman", 16, true), Navy);
    laTM->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AppURL = linkLabel(ClientArea, "AppURL", "https://quillon.example.org",
                       "https://quillon.example.org", {99, 118, 229, 16}, true);
    // The remaining plain labels use the dialog's own text colour, read once here.
    const QColor text = palette().color(QPalette::WindowText);
    laVersion = plainLabel(ClientArea, "laVersion", "Version 1.0", {162, 137, 108, 24},
                           designFont("Arial", 21), text);
    laBasedOn = plainLabel(ClientArea, "laBasedOn", "Based on", {122, 167, 59, 16},
                           designFont("MS Sans Serif", 13), text);
    laBasedOn->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EngineURL = linkLabel(ClientArea, "EngineURL", "the Qt toolkit", "https://www.qt.io",
                          {184, 167, 112, 16}, true);
    EngineURL->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    laCopyright = plainLabel(ClientArea, "laCopyright", Copyright, {100, 201, 235, 16},
                             designFont("MS Sans Serif", 13), text);
    laCopyright->setAlignment(Qt::AlignCenter);
    laCopyright->setToolTip(LicenceNote);
    CorvelHomePage = linkLabel(ClientArea, "CorvelHomePage", "https://www.example.org",
                               "https://www.example.org", {130, 218, 175, 16}, true);
    // Only this link gets no tooltip, because hint is false; if its caption is wider than 72
    // pixels, linkLabel widens the box about its centre.
    AuthorEMail =
        linkLabel(ClientArea, "AuthorEMail", "quillon@example.org",
                  "mailto:quillon@example.org?subject=Quillon", {182, 235, 72, 16}, false);

    // Keys reach the box before any of its controls.
    for (QWidget* child : ClientArea->findChildren<QWidget*>())
        child->installEventFilter(this);

    // Centres the dialog on the primary screen's available area; with no screen, it stays where Qt
    // places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The dialog has no parent and is destroyed when exec returns, once FormKeyDown or FormMouseDown
// has accepted it.
void TfmAbout::execute() {
    TfmAbout about;
    about.exec();
}

// Every key press on a watched child is consumed here and closes the box, so no control, including
// a link, acts on a key; other events go on to the default handling.
bool TfmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        FormKeyDown();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfmAbout::keyPressEvent(QKeyEvent* event) {
    event->accept();
    FormKeyDown();
}

void TfmAbout::mousePressEvent(QMouseEvent* event) {
    FormMouseDown(event->position().toPoint());
}

void TfmAbout::FormKeyDown() {
    accept();
}

// Walks from the widget under the press up through its ancestors. A link label anywhere on that
// chain leaves the dialog open; a press on bare paper or a plain label accepts it.
void TfmAbout::FormMouseDown(const QPoint& pos) {
    // Presses on the links come here too, since labels pass them on; the links open on
    // release and leave the box open.
    for (QWidget* widget = childAt(pos); widget; widget = widget->parentWidget()) {
        if (qobject_cast<LinkLabel*>(widget))
            return;
    }
    accept();
}

// The client area covers everything but the frame band, so only the panel edge shows; passing
// false draws it raised.
void TfmAbout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    qDrawWinPanel(&painter, rect(), palette(), false);
}

} // namespace quillon
