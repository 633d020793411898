// Help > About.
#include "view/about.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace view {

// Builds a fixed-size About box by hand, with the icon on the left, a column of text beside it and
// an OK button below, then blocks until the user closes it. The dialog lives on the stack and owns
// its child widgets, so they all go when the function returns.
void showAbout(QWidget *parent, const QIcon &icon)
{
    QDialog F(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    F.setWindowTitle(QStringLiteral("About Quillet"));
    F.setFixedSize(380, 200);
    F.setObjectName(QStringLiteral("AboutQuillet"));

    auto *Img = new QLabel(&F);
    Img->setGeometry(32, 20, 90, 90);
    Img->setAlignment(Qt::AlignCenter);
    Img->setPixmap(icon.pixmap(64, 64));
    // 32 + 90 + 32 = 154, which leaves 380 - 154 = 226 pixels for text.
    const int TextLeft = Img->x() + Img->width() + 32;

    auto AddLabel = [&F, TextLeft](const QString &AText, int ATop, int ASize, bool ABold) {
        auto *label = new QLabel(AText, &F);
        QFont font = F.font();
        font.setPointSize(ASize);
        font.setBold(ABold);
        label->setFont(font);
        // Must follow setFont, since the label takes its size from the font in use; without a
        // layout nothing else would size it.
        label->adjustSize();
        label->move(TextLeft, ATop);
        return label;
    };
    AddLabel(QStringLiteral("Quillet"), 20, 16, true);
    AddLabel(QStringLiteral("Version 1.0"), 58, 10, false);
    // Short enough to fit the 226 pixels right of the picture with room to
    // spare for wider default fonts; the window does not grow.
    AddLabel(QStringLiteral("A plain-text editor with tabs."), 84, 10, false);
    // qVersion() gives the Qt version loaded at run time, which can differ from the one compiled
    // against.
    AddLabel(QStringLiteral("Built with Qt %1 and C++.").arg(QString::fromLatin1(qVersion())), 104, 10, false);
    AddLabel(QStringLiteral("\u00A9 2026 the Quillet developers"), 124, 10, false);

    auto *B = new QPushButton(QStringLiteral("OK"), &F);
    B->setDefault(true);
    B->setAutoDefault(true);
    B->resize(80, B->sizeHint().height());
    // Centres the button: (380 - 80) / 2 = 150.
    B->move((F.width() - B->width()) / 2, 158);
    QObject::connect(B, &QPushButton::clicked, &F, &QDialog::accept);
    F.exec();
}

} // namespace view
