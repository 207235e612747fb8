// The main window on a large-fonts screen: 120 pixels per inch, without Qt's own scaling,
// as a screen set to 125 % text size shows it. The screen is chosen before the application
// starts, so these tests have a program of their own.
#include "tests/gui/MainFormFixture.h"

#include "app/lrgfonts.h"
#include "prefs/prefs.h"

#include <QApplication>
#include <QGroupBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

using namespace Fixture;

class TestMainFormLargeFonts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        if (ScreenScaleX() != 1.25 || ScreenScaleY() != 1.25)
            QSKIP("the platform does not take QT_FONT_DPI; no 120 pixels per inch screen");
    }

    // The first start fits the window to its pages once the layouts have placed them: the
    // scaled client area, nothing cut off, and that size as the minimum.
    void firstStartFitsThePages()
    {
        TSettingsSandbox settings;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        WriteStandardData(dir.path());
        TMainForm form(dir.path());
        QVERIFY(!form.TerminateRequested());
        TPrefsForm prefs(&form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        const int menu = form.menuWidget()->height();
        // Trunc(611 x 1.25) by Trunc(297 x 1.25), one pixel less than a tight fit.
        QCOMPARE(QSize(form.width(), form.height() - menu), QSize(763, 370));
        QCOMPARE(form.minimumSize(), form.size());
        const QSize needed = form.minimumSizeHint();
        QVERIFY2(form.width() >= needed.width() && form.height() >= needed.height(),
                 qPrintable(QStringLiteral("%1 x %2 needs %3 x %4")
                                .arg(form.width())
                                .arg(form.height())
                                .arg(needed.width())
                                .arg(needed.height())));

        // The factor line lies wholly inside its box, and the tool bar shows every button.
        auto* box = Child<QGroupBox>(form, "BoxConversion");
        auto* factor = Child<QLineEdit>(form, "EditFactor");
        const QRect inBox(factor->mapTo(box, QPoint(0, 0)), factor->size());
        QVERIFY2(box->rect().contains(inBox), qPrintable(QStringLiteral("factor line at %1,%2 %3x%4 in %5x%6")
                                                             .arg(inBox.x())
                                                             .arg(inBox.y())
                                                             .arg(inBox.width())
                                                             .arg(inBox.height())
                                                             .arg(box->width())
                                                             .arg(box->height())));
        auto* toolBar = Child<QToolBar>(form, "ToolBar1");
        QVERIFY2(toolBar->width() >= toolBar->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 < %2").arg(toolBar->width()).arg(toolBar->sizeHint().width())));
    }
};

int main(int argc, char* argv[])
{
    // Qt reads these when the application starts.
    qputenv("QT_FONT_DPI", "120");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    TestMainFormLargeFonts test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestMainFormLargeFonts.moc"
