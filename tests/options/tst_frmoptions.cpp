// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeClock.h"
#include "RunningProgram.h"

#include "core/Settings.h"
#include "core/traffic/RunCounters.h"
#include "core/traffic/VolumeLeftText.h"
#include "core/traffic/WarningSound.h"
#include "monitor/FrmMain.h"
#include "options/FrmOptions.h"
#include "desktop/MessageBox.h"
#include "app/VarnoltApp.h"
#include "stats/FrmStats.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The program started on a copy of the shipped database with the given settings rows ("('name',
// 'value'), ..."), metering four fake cards.
struct Run : RunningProgram
{
    explicit Run(const QString &settingsRows = {})
    {
        auto cards = std::make_unique<FakeInterfaceTable>();
        cards->rows = FakeInterfaceTable::cards(4);
        table = cards.get();
        start(settingsRows.isEmpty() ? QStringList() : QStringList {u"insert into settings values "_s + settingsRows},
            std::move(cards));
        if (options().controlsBuilt())
            qFatal("the dialog built its controls before it was shown");
        options().buildControls();
    }

    FrmOptions &options() { return *app->options(); }
    Settings &settings() { return app->settings(); }
    QString stored(const QString &key) const
    {
        return db.rows(u"select settingvalue from settings where settingname = '%1'"_s.arg(key)).join(u'/');
    }
    QStringList stored() const
    {
        return db.rows(
            u"select settingname, settingvalue from settings where settingname <> 'ExportFolder' order by rowid"_s);
    }
    FakeInterfaceTable *table = nullptr; // the app's
};

// Types the text into the field and moves the focus on, as a user leaving it does.
void typeAndLeave(FrmOptions &dialog, QLineEdit *field, const QString &text)
{
    if (!QTest::qWaitForWindowActive(&dialog))
        qFatal("the dialog does not become active");
    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();
    QTest::keyClicks(field, text);
    dialog.bttOK->setFocus(Qt::TabFocusReason);
}

// What the user sees of a control: its caption, else its kind.
QString nameOf(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text().isEmpty() ? button->toolTip() : button->text();
    return QString::fromLatin1(w->metaObject()->className());
}

// The shown controls on the dialog that cover its row of tabs (whether captions fit and
// controls keep within their frames, tst_windowfit checks for every window).
QStringList misplaced(const FrmOptions &d)
{
    QStringList found;
    const int tabRowBottom = d.tbPages->tabBar()->geometry().translated(d.tbPages->pos()).bottom();
    for (const QWidget *w : d.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w->isVisibleTo(&d) && w != d.tbPages && w->y() <= tabRowBottom)
            found << nameOf(w);
    }
    return found;
}

class CountingSound final : public WarningSound
{
public:
    void play(const QString &) override { ++played; }
    int played = 0;
};

} // namespace

// The options dialog on the real program, offscreen: its controls on the settings model, the
// pages, the field checks, the preview and OK.
class TestFrmOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        MessageBox::setNextAnswer(QMessageBox::Ok);
        MessageBox::takeShown();
    }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void pagesShowTheirControls();
    void controlsLoadActAndStoreOnOk();
    void fieldChecks_data();
    void fieldChecks();
    void routerChoice_data();
    void routerChoice();
    void adaptersPageFindsTheRouter();
    void previewNeverAlerts();
    void statsExportPointsToTheLabel();
};

void TestFrmOptions::pagesShowTheirControls()
{
    Run run(u"('logperiodtype','2')"_s);
    FrmOptions &d = run.options();
    const QList<QWidget *> allowance {d.txtMaxMB, d.txtperiod, d.cboPeriodType, d.txtStartnthDay, d.lblpreview};
    const struct
    {
        FrmOptions::Page page;
        QString misplaced;
        QList<QWidget *> shown, hidden;
    } pages[] = {
        // In 8 point DejaVu Sans "Track volume during last :" and "Export Log :" need a few
        // pixels more than the design's widths: they grow, and their rows move along.
        {FrmOptions::VolumeLeftPage, QString(), allowance, {d.chkDblClick}},
        // The offscreen platform cannot make a window translucent, so the choice is not offered.
        {FrmOptions::GeneralPage, QString(), {d.chkDblClick, d.txtCsvFile, d.bttExport},
            allowance + QList<QWidget *> {d.cboTransparent}},
        {FrmOptions::ResetPage, QString(), {d.bttClear}, {d.chkDblClick, d.txtCsvFile}},
        {FrmOptions::AdaptersPage, QString(), {d.lstAdapters, d.txtAdapters, d.cboRouter, d.txtRouterUrl},
            {d.brGeneral}},
    };
    QSet<QString> titles;
    for (const auto &p : pages) {
        d.tbPages->setCurrentIndex(p.page);
        if (d.brGeneral->isVisibleTo(&d))
            titles << d.brGeneral->title();
        QCOMPARE(misplaced(d).join(u", "_s), p.misplaced);
        for (const QWidget *w : p.shown)
            QVERIFY2(w->isVisibleTo(&d), qPrintable(nameOf(w)));
        for (const QWidget *w : p.hidden)
            QVERIFY2(!w->isVisibleTo(&d), qPrintable(nameOf(w)));
    }
    QCOMPARE(titles.size(), 3); // each page names itself
    // Code that moves the list on another page never uncovers the start day.
    d.cboPeriodType->setCurrentIndex(0);
    d.cboPeriodType->setCurrentIndex(2);
    QVERIFY(!d.txtStartnthDay->isVisibleTo(&d));

    d.tbPages->setCurrentIndex(FrmOptions::VolumeLeftPage);
    // Each field right of its label's text, on its row; the rows in reading order, the fields apart.
    const auto inDialog = [&d](const QWidget *w) { return QRect(w->mapTo(&d, QPoint()), w->size()); };
    const QList<std::pair<const QLabel *, QList<QWidget *>>> rows {{d.lblvolume1, {d.txtMaxMB}},
        {d.lblvolume2, {d.txtperiod, d.cboPeriodType}}, {d.lblStartDay, {d.txtStartnthDay}}};
    int rowTop = -1;
    int fieldsBottom = -1;
    for (const auto &[label, fields] : rows) {
        const QRect text = inDialog(label);
        QVERIFY2(text.top() > rowTop && inDialog(fields.first()).top() > fieldsBottom, qPrintable(label->text()));
        int left = text.left() + std::min(label->sizeHint().width(), text.width()); // the caption's end
        for (const QWidget *field : fields) {
            const QRect place = inDialog(field);
            QVERIFY2(place.left() >= left && place.top() <= text.center().y() && place.bottom() >= text.center().y(),
                qPrintable(label->text()));
            left = place.right();
            fieldsBottom = std::max(fieldsBottom, place.bottom());
        }
        rowTop = text.top();
    }
    d.cboPeriodType->setCurrentIndex(0);
    QVERIFY(!d.txtStartnthDay->isVisibleTo(&d) && !d.lblStartDay->isVisibleTo(&d));
    d.cboPeriodType->setCurrentIndex(2);
    QVERIFY(d.txtStartnthDay->isVisibleTo(&d) && d.lblStartDay->isVisibleTo(&d));
}

// One session: the controls show what was loaded; the live ones act at once in the run's
// settings and nothing reaches the table; an OK the database refuses changes nothing; the
// next OK stores every key and hands over the allowance. How the poll and the sampler use a
// setting is their own tests'.
void TestFrmOptions::controlsLoadActAndStoreOnOk()
{
    Run run(u"('kilobit','1'), ('whatsleft','1'), ('Playwav','0'), ('maxmbsize','5000'), ('logperiod','3'), "
            u"('logperiodtype','1'), ('logstartday','15'), ('MonitorTrans','2'), "
            u"('ExportFolder','/srv/traffic.csv'), ('Adapter0','eth0'), ('Adapter3','eth3')"_s);
    FrmOptions &d = run.options();
    QVERIFY(!d.isVisible());
    QCOMPARE(
        (QList<Qt::CheckState> {d.chkkbits->checkState(), d.chkWhatsleft->checkState(), d.chkPlayMusic->checkState()}),
        (QList<Qt::CheckState> {Qt::Checked, Qt::Checked, Qt::Unchecked}));
    QCOMPARE(
        (QStringList {d.txtMaxMB->text(), d.txtperiod->text(), d.txtStartnthDay->text(), d.cboPeriodType->currentText(),
            d.cboTransparent->currentText(), d.cboChartType->currentText(), d.txtCsvFile->text()}),
        (QStringList {u"5000"_s, u"3"_s, u"15"_s, u"Week(s)"_s, u"50"_s, u"Per Day (MB)"_s, u"/srv/traffic.csv"_s}));
    QStringList selected;
    for (int i = 0; i < d.lstAdapters->count(); ++i)
        selected << (d.lstAdapters->item(i)->isSelected() ? d.lstAdapters->item(i)->text() : u"-"_s);
    QCOMPARE(selected, (QStringList {u"eth0"_s, u"-"_s, u"-"_s, u"eth3"_s}));
    QCOMPARE(d.tbPages->currentIndex(), int(FrmOptions::GeneralPage));
    const QStringList loaded = run.stored();

    d.showOptions();
    // The double-click box shows the state the monitor's Mini/Maxi steps, both ways, and steps
    // it through three on its own, its caption naming the window.
    using Box = std::pair<Qt::CheckState, QString>;
    const auto box = [&d] { return Box(d.chkDblClick->checkState(), d.chkDblClick->text().section(u" : "_s, 1)); };
    const Box chart(Qt::Checked, u"'Chart Window'"_s);
    const Box mini(Qt::PartiallyChecked, u"'Mini Monitor'"_s);
    const Box monitor(Qt::Unchecked, u"'Monitor Window'"_s);
    run.app->miniMaxi();
    QCOMPARE(box(), mini);
    run.app->miniMaxi();
    QCOMPARE(box(), monitor);
    for (const Box &next : {chart, mini, monitor, chart, mini}) {
        QTest::mouseClick(d.chkDblClick, Qt::LeftButton);
        QCOMPARE(box(), next);
    }
    QTest::mouseClick(d.chkkbits, Qt::LeftButton);
    QTest::mouseClick(d.chkWhatsleft, Qt::LeftButton);
    QTest::mouseClick(d.chkPlayMusic, Qt::LeftButton);
    QVERIFY(d.chkNotify->isChecked());
    QTest::mouseClick(d.chkNotify, Qt::LeftButton);
    d.cboTransparent->setCurrentIndex(3);
    QVERIFY(
        !run.settings().kilobit() && !run.settings().whatsLeft() && run.settings().playWav() && !run.settings().notify());
    QCOMPARE(run.settings().monitorTransIndex, 3);
    const auto click = [&d](int entry) {
        QTest::mouseClick(d.lstAdapters->viewport(), Qt::LeftButton, {},
            d.lstAdapters->visualItemRect(d.lstAdapters->item(entry)).center());
    };
    click(2);
    click(0);
    QVERIFY(run.settings().adapters.isSelected(2) && !run.settings().adapters.isSelected(0));
    d.tbPages->setCurrentIndex(FrmOptions::VolumeLeftPage);
    d.cboPeriodType->setCurrentIndex(2);
    typeAndLeave(d, d.txtMaxMB, u"7000"_s);
    typeAndLeave(d, d.txtperiod, u"2"_s);
    typeAndLeave(d, d.txtStartnthDay, u"15.5"_s);
    run.settings().cachedVolume = 123;

    StoreSession holder(run.db.path());
    QVERIFY(holder.open() && holder.executeNative(u"begin exclusive"_s));
    QTest::mouseClick(d.bttOK, Qt::LeftButton);
    const QList<MessageBox::Shown> shown = MessageBox::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().icon, QMessageBox::Critical);
    QVERIFY2(shown.first().text.contains(u"locked"_s), qPrintable(shown.first().text));
    QVERIFY(d.isVisible());
    QCOMPARE(run.settings().maxMB, 5000.0); // nothing of the allowance, nor anything stored
    holder.rollback();
    QCOMPARE(run.stored(), loaded);

    // Once the database takes it, the same OK stores it.
    QTest::mouseClick(d.bttOK, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(run.stored(),
        (QStringList {u"Adapter2|eth2"_s, u"Adapter3|eth3"_s, u"DblClick|2"_s, u"kilobit|0"_s, u"whatsleft|0"_s,
            u"logperiod|2"_s, u"logperiodtype|2"_s, u"maxmbsize|7,000"_s, u"MonitorTrans|3"_s, u"logstartday|15.5"_s,
            u"Playwav|1"_s, u"RouterURL|"_s, u"RouterName|"_s, u"Notify|0"_s}));
    // The allowance handed over: 7000 MB every 2 months from the 16th, the cached volume dropped.
    const Settings &s = run.settings();
    QCOMPARE(
        (QList<double> {s.maxMB, double(s.periodLength), double(s.periodType), double(s.startDay), s.cachedVolume}),
        (QList<double> {7000, 2, 2, 16, 0}));
    // The mini state shrinks the monitor to its title bar whatever the volume-left box says.
    QCOMPARE(run.app->monitor()->heightTwips(), FrmMain::MiniHeight);

    // Open, the list follows the poll that sees a card unplugged and another plugged in,
    // the stored choice kept by name.
    d.showOptions();
    run.table->rows.removeAt(1);
    run.table->rows.append({9, u"usb0"_s});
    run.waitForPoll();
    QCOMPARE(d.lstAdapters->count(), 4);
    QVERIFY(d.lstAdapters->item(1)->isSelected() && d.lstAdapters->item(3)->text() == u"usb0"_s);

    // With no card chosen, no adapter row is left.
    d.lstAdapters->clearSelection();
    QTest::mouseClick(d.bttOK, Qt::LeftButton);
    QVERIFY(!run.stored().join(u' ').contains(u"Adapter"_s));
}

void TestFrmOptions::fieldChecks_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("previewRefreshed");
    const auto row = [](const char *locale, const char *field, const char *typed, const char *shown, bool refreshed) {
        QTest::addRow("%s %s %s", locale, field, typed)
            << QString::fromLatin1(locale) << QString::fromLatin1(field) << QString::fromLatin1(typed)
            << QString::fromLatin1(shown) << refreshed;
    };
    // The bounds under en_US; under de_DE what the locale changes: the grouping and the decimal comma.
    row("en_US", "maxMB", "abc", "0", false);
    row("en_US", "maxMB", "0", "0", false);
    row("en_US", "maxMB", "5119999", "5,119,999", true);
    row("en_US", "maxMB", "5120000", "0", false);
    row("en_US", "period", "365", "365", true);
    row("en_US", "period", "366", "0", true);
    row("en_US", "period", "-3", "0", true);
    row("en_US", "startDay", "31", "31", true);
    row("en_US", "startDay", "32", "1", true);
    row("en_US", "startDay", "0", "1", true);
    row("de_DE", "maxMB", "5119999", "5.119.999", true);
    row("de_DE", "maxMB", "0,6", "1", true);
    row("de_DE", "startDay", "15,5", "15,5", true);
}

void TestFrmOptions::fieldChecks()
{
    QFETCH(QString, locale);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, previewRefreshed);
    QLocale::setDefault(QLocale(locale));
    Run run;
    FrmOptions &d = run.options();
    d.showOptions();
    d.tbPages->setCurrentIndex(FrmOptions::VolumeLeftPage);
    QLineEdit *edit = field == u"maxMB"_s ? d.txtMaxMB : field == u"period"_s ? d.txtperiod : d.txtStartnthDay;
    d.cboPeriodType->setCurrentIndex(2); // the start day is asked for monthly periods only
    d.lblpreview->setText(u"unchanged"_s);
    typeAndLeave(d, edit, typed);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(d.bttOK->hasFocus(), true); // never keeps the focus
    QCOMPARE(d.lblpreview->text() != u"unchanged"_s, previewRefreshed);
    QVERIFY(MessageBox::takeShown().isEmpty());
}

void TestFrmOptions::routerChoice_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("typed"); // "-": "This computer's interfaces" chosen instead
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    const QString box = u"('RouterURL','http://10.0.0.1:80/d.xml'), ('RouterName','Box')"_s;
    const auto row = [](const char *name, const QString &rows, const char *typed, const char *url, const char *shown,
                         bool refused) {
        QTest::newRow(name) << rows << QString::fromUtf8(typed) << QString::fromUtf8(url) << QString::fromUtf8(shown)
                            << refused;
    };
    row("typed, OK takes it", {}, " HTTP://192.168.1.1:5000/rootDesc.xml", "http://192.168.1.1:5000/rootDesc.xml",
        "192.168.1.1:5000", false);
    row("stored one kept", box, "", "http://10.0.0.1:80/d.xml", "Box", false);
    row("none clears it", box, "-", "", "", false);
    row("field emptied", box, " ", "", "", false);
    for (const char *bad : {"https://192.168.1.1/rootDesc.xml", "ftp://192.168.1.1/d.xml", "192.168.1.1:5000/d.xml",
             "http:///rootDesc.xml", "http://admin:secret@192.168.1.1/d.xml", "http://192.168.1.1:99999/d.xml"})
        row(bad, box, bad, "http://10.0.0.1:80/d.xml", "Box", true);
}

// OK stores the router chosen (or none, which meters the interfaces again); an address typed
// by hand is checked first, and a refused one keeps the dialog open with nothing stored.
void TestFrmOptions::routerChoice()
{
    QFETCH(QString, rows);
    QFETCH(QString, typed);
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(bool, refused);
    Run run(rows);
    FrmOptions &d = run.options();
    d.showOptions();
    QCOMPARE(d.lstAdapters->isEnabled(), rows.isEmpty()); // grey while a router is chosen
    const QStringList loaded = run.stored();
    if (typed == u"-"_s)
        d.cboRouter->setCurrentIndex(0);
    else if (!typed.isEmpty())
        d.txtRouterUrl->setText(typed);
    QTest::mouseClick(d.bttOK, Qt::LeftButton);
    const QList<MessageBox::Shown> shown = MessageBox::takeShown();
    QCOMPARE(shown.size(), refused ? 1 : 0);
    QCOMPARE(d.isVisible(), refused);
    if (refused) {
        QCOMPARE(shown.first().icon, QMessageBox::Critical);
        QCOMPARE(d.txtRouterUrl->text(), typed); // left to be mended
        QCOMPARE(run.stored(), loaded);
    } else {
        QCOMPARE(run.stored(u"RouterURL"_s), url);
        QCOMPARE(run.stored(u"RouterName"_s), name);
    }
    QCOMPARE(run.settings().routerUrl, url);
    QCOMPARE(run.settings().routerName, name);
    QCOMPARE(d.lstAdapters->isEnabled(), url.isEmpty());
}

// Run by tests/program/adapters_router.sh in a namespace with a router of its own: the page
// lists it by its friendly name, found off the window thread, and OK stores it.
void TestFrmOptions::adaptersPageFindsTheRouter()
{
    const QString name = qEnvironmentVariable("VARNOLT_TEST_ROUTER_NAME");
    if (name.isEmpty())
        QSKIP("needs a router on the network: tests/program/adapters_router.sh gives it one");
    Run run;
    FrmOptions &d = run.options();
    d.showOptions();
    d.tbPages->setCurrentIndex(FrmOptions::AdaptersPage);
    // The page is there before the answer: the search runs on a thread of its own.
    QVERIFY(!d.bttRouterSearch->isEnabled() && d.cboRouter->findText(name) < 0);
    QTRY_VERIFY_WITH_TIMEOUT(d.bttRouterSearch->isEnabled(), 10000);
    QVERIFY2(d.cboRouter->findText(name) > 0, qPrintable(d.lblRouterStatus->text()));
    d.cboRouter->setCurrentIndex(d.cboRouter->findText(name));
    QVERIFY(!d.lstAdapters->isEnabled());
    QTest::mouseClick(d.bttRouterSearch, Qt::LeftButton); // a search again keeps the choice
    QTRY_VERIFY_WITH_TIMEOUT(d.bttRouterSearch->isEnabled(), 10000);
    QCOMPARE(d.cboRouter->currentText(), name);
    QCOMPARE(misplaced(d), QStringList());
    if (const QString shot = qEnvironmentVariable("VARNOLT_ADAPTERS_SCREENSHOT"); !shot.isEmpty())
        QVERIFY(d.grab().save(shot));
    QTest::mouseClick(d.bttOK, Qt::LeftButton);
    QCOMPARE(run.stored(u"RouterURL"_s), qEnvironmentVariable("VARNOLT_TEST_ROUTER_URL"));
    QCOMPARE(run.stored(u"RouterName"_s), name);
}

void TestFrmOptions::previewNeverAlerts()
{
    // 900 of 1000 MB used this month: 10 % left, red on the monitor, two warnings due.
    TestDatabase db;
    db.exec(
        u"insert into log values ('2026-12-04 10:00:00', '2026-12-04 11:00:00', %1, %1, 0)"_s.arg(450LL * 1024 * 1024));
    FakeClock clock;
    RunCounters counters;
    Settings settings;
    settings.playWavState = 1;
    CountingSound sound;
    VolumeLeftText volumeLeft(db.path(), clock, counters, settings, &sound, QString());
    double monitorCache = 0;
    (void)volumeLeft.text(10000, 1, u"2"_s, monitorCache, true, 1);
    FrmOptions d({settings, clock, volumeLeft, db.path(), QString()});
    d.showOptions();
    d.tbPages->setCurrentIndex(FrmOptions::VolumeLeftPage);
    typeAndLeave(d, d.txtperiod, u"1"_s);
    d.cboPeriodType->setCurrentIndex(2);
    typeAndLeave(d, d.txtMaxMB, u"1000"_s);
    QCOMPARE(d.lblpreview->text(), u"100 MB (10.0 %) Left."_s);
    QCOMPARE(d.lblStartdate->text(), u"Starting from 01 Nov 2026"_s);
    QCOMPARE(volumeLeft.alert(), VolumeAlert::Green);
    QCOMPARE(sound.played, 0);
    QCOMPARE(monitorCache, 900.0); // the monitor's cache is its own
}

// The statistics window's export button shows the dialog on the page it was last on and
// makes "Export Log :" blink: red, bold and plain by turns each second for four seconds, then
// as it was, inheriting font and palette again; a blink started again, or cut short by
// closing that window, leaves the same, also with the dialog closed. The run's clock tells
// the seconds.
void TestFrmOptions::statsExportPointsToTheLabel()
{
    Run run;
    FrmOptions &d = run.options();
    d.tbPages->setCurrentIndex(FrmOptions::ResetPage);
    run.app->openStats();
    FrmStats &stats = *run.app->stats();
    QTest::mouseClick(stats.bttReport, Qt::LeftButton);
    QLabel &label = *d.lblExport2;
    const QFont font = label.font();
    const QPalette palette = label.palette();
    const bool ownFont = label.testAttribute(Qt::WA_SetFont);
    const bool ownPalette = label.testAttribute(Qt::WA_SetPalette);
    QTest::mouseClick(stats.bttExport, Qt::LeftButton);
    QVERIFY(d.isVisible());
    QCOMPARE(d.tbPages->currentIndex(), int(FrmOptions::ResetPage));
    QTimer &tick = *d.findChild<QTimer *>(u"blinkTick"_s);
    QCOMPARE(tick.interval(), 1000);
    tick.setInterval(5);
    QSignalSpy ticks(&tick, &QTimer::timeout);
    const auto look = [&]() -> QString {
        if (label.font() == font && label.palette() == palette && label.testAttribute(Qt::WA_SetFont) == ownFont
            && label.testAttribute(Qt::WA_SetPalette) == ownPalette)
            return u"as found"_s;
        const bool red = label.palette().color(QPalette::WindowText) == Qt::red;
        return !red || label.font().pointSizeF() != font.pointSizeF() ? u"?"_s
            : label.font().bold()                                     ? u"red bold"_s
                                                                      : u"red"_s;
    };
    QStringList seen {look()};
    for (int msecs : {1000, 1000, 1000, 850, 150}) {
        run.clock.advanceMsecs(msecs);
        QVERIFY(ticks.wait());
        seen << look();
    }
    QCOMPARE(seen, (QStringList {u"red bold"_s, u"red"_s, u"red bold"_s, u"red"_s, u"red bold"_s, u"as found"_s}));
    QVERIFY(!tick.isActive());
    QTest::mouseClick(stats.bttExport, Qt::LeftButton);
    d.close(); // the blink goes on unseen
    run.clock.advanceMsecs(1000);
    QVERIFY(ticks.wait());
    QCOMPARE(look(), u"red"_s);
    QTest::mouseClick(stats.bttExport, Qt::LeftButton); // again, while it blinks
    QCOMPARE(look(), u"red bold"_s);
    stats.close();
    QCOMPARE(look(), u"as found"_s);
    QVERIFY(!tick.isActive());
}

QTEST_MAIN(TestFrmOptions)
#include "tst_frmoptions.moc"
