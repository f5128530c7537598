/*
 * Builds the panel shown before login: a title row, a painted card with the login form, a credits
 * card, all over a painted landscape. Text in the login and password fields sets the enabled state
 * of both buttons. The new-password fields start hidden and are shown once through
 * showNewPassword. The login button emits loginRequested, and Enter in the password field clicks
 * it. input() reads all four fields at the moment of the call.
 */
#include "app/loginpanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

namespace {

// Masked fields show an asterisk for every character, whatever the style.
const char* const kMasked = "QLineEdit { lineedit-password-character: 42; }";
// Used for the new password and its repeat, so those two fields stand apart from the login
// password.
const char* const kYellowMasked =
    "QLineEdit { lineedit-password-character: 42; background-color: rgb(255, 255, 170); }";

// Each masked field gets the same fixed 200-pixel width as the login field, so the form's second
// column keeps one width.
QLineEdit* maskedEdit(const QString& name, const char* style, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setStyleSheet(QString::fromLatin1(style));
    e->setEchoMode(QLineEdit::Password);
    e->setFixedWidth(200);
    return e;
}

// A translucent card behind the form and the credits. Painted, not styled:
// a style sheet on an ancestor makes the masked fields ignore their own
// password character.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The rectangle is pulled in half a pixel on each side so the 1-pixel antialiased border is
    // not cut off at the widget's edge; an alpha of 200 out of 255 lets the landscape show through
    // the white fill.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(120, 140, 190), 1));
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// A pixelSize of 0 keeps the inherited size; bold is always set, so false also clears any
// inherited bold.
QLabel* text(const QString& t, QWidget* parent, int pixelSize = 0, bool bold = false)
{
    auto* l = new QLabel(t, parent);
    QFont f = l->font();
    if (pixelSize > 0)
        f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

}  // namespace

LoginPanel::LoginPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loginPanel"));

    // The scheme name, centred in the upper half.
    auto* title = new QWidget(this);
    auto* th = new QHBoxLayout(title);
    th->setSpacing(6);
    auto* name = text(QStringLiteral("Talvik"), title, 48, true);
    name->setObjectName(QStringLiteral("schemeName"));
    name->setStyleSheet(QStringLiteral("color: rgb(20, 50, 110);"));
    auto* number = text(QStringLiteral("14"), title, 30, true);
    number->setObjectName(QStringLiteral("schemeNumber"));
    number->setStyleSheet(QStringLiteral("color: rgb(170, 40, 40);"));
    // The name sits at the bottom of the row and the number at its top, so the number reads as
    // raised beside the name.
    th->addWidget(name, 0, Qt::AlignBottom);
    th->addWidget(number, 0, Qt::AlignTop);

    // The login form.
    auto* form = new Card(this);
    form->setObjectName(QStringLiteral("loginForm"));
    auto* g = new QGridLayout(form);
    g->setContentsMargins(24, 18, 24, 18);
    g->setHorizontalSpacing(10);

    // The only unmasked field; its width matches the masked ones made by maskedEdit.
    m_login = new QLineEdit(form);
    m_login->setObjectName(QStringLiteral("loginEdit"));
    m_login->setToolTip(QStringLiteral("Wprowadź kod operatora."));
    m_login->setFixedWidth(200);
    m_password = maskedEdit(QStringLiteral("passwordEdit"), kMasked, form);
    m_password->setToolTip(QStringLiteral("Wprowadź hasło operatora."));
    m_newPassword = maskedEdit(QStringLiteral("newPasswordEdit"), kYellowMasked, form);
    m_repeat = maskedEdit(QStringLiteral("repeatEdit"), kYellowMasked, form);

    m_clear = new QPushButton(QStringLiteral("X"), form);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setToolTip(QStringLiteral("Kasowanie wpisów loginu i hasła."));
    m_clear->setFixedSize(26, 24);
    m_loginButton = new QPushButton(QStringLiteral("Logowanie"), form);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setToolTip(QStringLiteral("Uruchomienie programu."));
    m_loginButton->setDefault(true);
    m_newPasswordButton = new QPushButton(QStringLiteral("Nowe hasło"), form);
    m_newPasswordButton->setObjectName(QStringLiteral("newPasswordButton"));
    m_newPasswordButton->setToolTip(QStringLiteral("Możliwość zmiany hasła operatora."));
    // Enabled by updateButtons once the login and the password both hold text.
    m_newPasswordButton->setEnabled(false);

    m_newPasswordCaption = text(QStringLiteral("Nowe hasło:"), form);
    m_repeatCaption = text(QStringLiteral("Powtórka"), form);

    g->addWidget(text(QStringLiteral("Kod operatora:"), form), 0, 0);
    g->addWidget(m_login, 0, 1);
    g->addWidget(m_clear, 0, 2);
    g->addWidget(text(QStringLiteral("Hasło"), form), 1, 0);
    g->addWidget(m_password, 1, 1);
    g->addWidget(m_loginButton, 2, 1);
    g->addWidget(m_newPasswordButton, 3, 1);
    g->addWidget(m_newPasswordCaption, 4, 0);
    g->addWidget(m_newPassword, 4, 1);
    g->addWidget(m_repeatCaption, 5, 0);
    g->addWidget(m_repeat, 5, 1);
    // Hidden until showNewPassword; input() still reads these fields, which stay empty meanwhile.
    for (QWidget* w : {static_cast<QWidget*>(m_newPasswordCaption), static_cast<QWidget*>(m_newPassword),
                       static_cast<QWidget*>(m_repeatCaption), static_cast<QWidget*>(m_repeat)})
        w->setVisible(false);

    // Credits, bottom left.
    auto* credits = new Card(this);
    credits->setObjectName(QStringLiteral("credits"));
    auto* cv = new QVBoxLayout(credits);
    cv->setSpacing(2);
    cv->addWidget(text(QStringLiteral("Nadzór merytoryczny:"), credits, 0, true));
    // The names are UTF-8 literals with non-ASCII letters, hence fromUtf8.
    for (const char* person : {"dr inż. Halina Wróbel-Sadowska", "prof. dr hab. Tadeusz Ligęza", "mgr Ewelina Kornacka"})
        cv->addWidget(text(QString::fromUtf8(person), credits));
    cv->addSpacing(8);
    cv->addWidget(text(QStringLiteral("Autor programu:"), credits, 0, true));
    cv->addWidget(text(QStringLiteral("mgr inż. Bartosz Orlicz"), credits));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 30, 40, 30);
    // With stretch 2 above and 3 below, two fifths of the free height go above the title and three
    // fifths below the form, which lifts the form a little above the middle.
    outer->addStretch(2);
    outer->addWidget(title, 0, Qt::AlignHCenter);
    outer->addSpacing(20);
    outer->addWidget(form, 0, Qt::AlignHCenter);
    outer->addStretch(3);
    outer->addWidget(credits, 0, Qt::AlignLeft | Qt::AlignBottom);

    connect(m_login, &QLineEdit::textChanged, this, &LoginPanel::updateButtons);
    connect(m_password, &QLineEdit::textChanged, this, &LoginPanel::updateButtons);
    // Only the login and the password are emptied; their textChanged signals then disable both
    // buttons through updateButtons.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_login->clear();
        m_password->clear();
    });
    connect(m_newPasswordButton, &QPushButton::clicked, this, &LoginPanel::showNewPassword);
    connect(m_loginButton, &QPushButton::clicked, this, &LoginPanel::loginRequested);
    // QPushButton::click does nothing on a disabled button, so Enter emits loginRequested only
    // while the button is enabled.
    connect(m_password, &QLineEdit::returnPressed, m_loginButton, &QPushButton::click);
}

LoginInput LoginPanel::input() const
{
    // The order follows LoginInput's members: login, password, new password, repeat.
    return {m_login->text(), m_password->text(), m_newPassword->text(), m_repeat->text()};
}

QList<QWidget*> LoginPanel::hintControls() const
{
    // Only the controls that are always visible and carry tooltips; the new-password fields have
    // none.
    return {m_login, m_password, m_clear, m_loginButton, m_newPasswordButton};
}

void LoginPanel::updateButtons()
{
    const bool both = !m_login->text().isEmpty() && !m_password->text().isEmpty();
    m_loginButton->setEnabled(both);
    m_newPasswordButton->setEnabled(both);
}

// Once shown, the new-password fields stay visible and their button stays hidden: nothing in the
// panel reverses this.
void LoginPanel::showNewPassword()
{
    m_newPasswordCaption->setVisible(true);
    m_newPassword->setVisible(true);
    m_repeatCaption->setVisible(true);
    m_repeat->setVisible(true);
    m_newPasswordButton->setVisible(false);
    m_newPassword->setFocus();
}

void LoginPanel::paintEvent(QPaintEvent*)
{
    // Fields under a morning sky: a gradient with rolling strips of land.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(120, 165, 230));
    sky.setColorAt(0.55, QColor(222, 235, 252));
    sky.setColorAt(1, QColor(240, 246, 255));
    p.fillRect(r, sky);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 244, 200, 170));
    // The sun is centred at 82% of the width and 18% of the height, with a radius of 9% of the
    // height.
    p.drawEllipse(QPointF(r.width() * 0.82, r.height() * 0.18), r.height() * 0.09, r.height() * 0.09);

    const QColor fields[] = {QColor(150, 190, 110), QColor(196, 178, 96), QColor(110, 160, 80), QColor(150, 112, 70)};
    for (int i = 0; i < 4; ++i) {
        // For a height of 600, the strips start at y = 372, 426, 480 and 534; each strip is filled
        // down to the bottom over the ones before it, so later strips cover the lower parts of
        // earlier ones.
        const double y = r.height() * (0.62 + 0.09 * i);
        QPainterPath hill;
        hill.moveTo(0, y + 20);
        // Each curve runs from y+20 at the left edge to y−10 at the right; its first control point
        // drops 15 pixels lower for each later strip, starting 40 above y.
        hill.cubicTo(r.width() * 0.3, y - 40 + 15 * i, r.width() * 0.6, y + 40, r.width(), y - 10);
        hill.lineTo(r.width(), r.height());
        hill.lineTo(0, r.height());
        hill.closeSubpath();
        p.fillPath(hill, fields[i]);
        // Furrows.
        p.setPen(QPen(fields[i].darker(115), 1.2));
        // The furrows start 20% of the width left of the panel so their slant still reaches the
        // left edge; they are 38 pixels apart and run from the bottom edge to 30 pixels below y,
        // leaning further right by 12% of the width for each later strip.
        for (double x = -r.width() * 0.2; x < r.width(); x += 38)
            p.drawLine(QPointF(x, r.height()), QPointF(x + r.width() * 0.12 * (i + 1), y + 30));
        p.setPen(Qt::NoPen);
    }
}

}  // namespace app
