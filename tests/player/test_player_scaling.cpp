// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/layoutscaling.h"
#include "skin/timage.h"
#include "skin/tlabel.h"
#include "tests/player/playerfixture.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QScreen>
#include <cmath>

namespace {

// What each density makes of both windows on this desktop's faces. The window font follows the
// density (11 pixels x dpi / 96); its "0" is then measured, and r is that height over 13. A
// control's own font of p designed pixels is p x 72 / dpi points on this screen, times r to the
// nearest point, and back in pixels at the screen's density.
struct Density
{
    int dpi;
    int windowFontPixels;
    int lineHeight; // of "0" in the window font, as measured on this desktop
    QSize playerClient;
    QSize informationClient;
    // Own fonts of 11, 13, 16 and 27 designed pixels.
    int own11, own13, own16, own27;
};

// clang-format off
constexpr Density densities[] = {
    // 13/13: nothing scales.
    {96, 11, 13, {334, 265}, {326, 297}, 11, 13, 16, 27},
    // 17/13: 16 px are 9.6 pt, x r 12.55, so 13 pt: 21.67 px.
    {120, 14, 17, {437, 347}, {426, 388}, 15, 17, 22, 35},
    // 20/13: 16 px are 8 pt, x r 12.31, so 12 pt: 24 px.
    {144, 17, 20, {514, 408}, {502, 457}, 16, 20, 24, 42},
    // 26/13: 16 px are 6 pt, x r 12 pt: 32 px.
    {192, 22, 26, {668, 530}, {652, 594}, 21, 27, 32, 53},
};
// clang-format on

const Density* densityOf(int dpi)
{
    for (const Density& density : densities)
        if (density.dpi == dpi)
            return &density;
    return nullptr;
}

int nearest(double value)
{
    return int(std::lround(value));
}

int ownPixels(const Density& density, int designed)
{
    switch (designed) {
    case 11:
        return density.own11;
    case 13:
        return density.own13;
    case 16:
        return density.own16;
    case 27:
        return density.own27;
    }
    return -1;
}

} // namespace

// Both windows on the screen's density, run once per density on a display whose Xft.dpi is
// set to it.
class TestPlayerScaling : public QObject
{
    Q_OBJECT

    PlayerFixture m_fixture;
    const Density* m_density = nullptr;

    // Every control's box by its edges, every own font from the table, and the client area.
    void checkWindow(QWidget* form, const WindowDescription& description, QSize client)
    {
        const Density& d = *m_density;
        const double r = d.lineHeight / 13.0;
        QCOMPARE(form->size(), client);
        QCOMPARE(form->font().pixelSize(), d.windowFontPixels);
        QCOMPARE(QFontMetrics(form->font()).size(Qt::TextSingleLine, "0").height(), d.lineHeight);

        for (const ControlDescription& control : description.controls) {
            auto* widget = form->findChild<QWidget*>(control.name);
            if (!widget || control.kind == ControlKind::Component)
                continue;
            const QRect box = control.box;
            const int left = nearest(box.x() * r);
            const int top = nearest(box.y() * r);
            QVERIFY2(widget->pos() == QPoint(left, top), qPrintable(control.name));
            // The labels' widths and heights follow their texts.
            if (!qobject_cast<TLabel*>(widget))
                QVERIFY2(widget->size() == QSize(nearest((box.x() + box.width()) * r) - left,
                                                 nearest((box.y() + box.height()) * r) - top),
                         qPrintable(control.name));
            if (control.font) {
                const int expected = ownPixels(d, control.font->pixelSize);
                QVERIFY2(widget->font().pixelSize() == expected,
                         qPrintable(QStringLiteral("%1: %2 px, not %3")
                                        .arg(control.name)
                                        .arg(widget->font().pixelSize())
                                        .arg(expected)));
            } else if (control.kind == ControlKind::PushButton) {
                QCOMPARE(widget->font(), form->font()); // the window font of this screen
            }
        }
    }

    // No label's text reaches into another label or past the client area.
    static QString overlaps(const QWidget* form)
    {
        const QList<TLabel*> labels = form->findChildren<TLabel*>();
        const QRect client(QPoint(0, 0), form->size());
        for (TLabel* a : labels) {
            if (a->caption().isEmpty())
                continue;
            if (!client.contains(a->geometry()))
                return QStringLiteral("%1 (%2 to %3) reaches past the client area")
                    .arg(a->objectName())
                    .arg(a->x())
                    .arg(a->geometry().right());
            for (TLabel* b : labels)
                if (a != b && !b->caption().isEmpty() && a->geometry().intersects(b->geometry()))
                    return QStringLiteral("%1 (%2 to %3) runs into %4 (from %5)")
                        .arg(a->objectName())
                        .arg(a->x())
                        .arg(a->geometry().right())
                        .arg(b->objectName())
                        .arg(b->x());
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        m_fixture.open();
        QVERIFY(QTest::qWaitForWindowExposed(m_fixture.form1.get()));
        const int dpi = qRound(m_fixture.form1->screen()->logicalDotsPerInchY());
        m_density = densityOf(dpi);
        QVERIFY2(m_density, qPrintable(QStringLiteral("no row for %1 dpi").arg(dpi)));
        m_fixture.form1->Timer1->stop(); // the readout keeps the texts the tests give it
    }
    void cleanupTestCase() { m_fixture.close(); }

    void playerWindow()
    {
        TForm1* form = m_fixture.form1.get();
        checkWindow(form, form->description(), m_density->playerClient);
        QTRY_COMPARE(form->frameGeometry().topLeft(), QPoint(465, 142)); // the place is kept

        // Pictures keep their size: the background centred anew, the icons at their corners.
        QCOMPARE(form->Image1->picture().size(), QSize(367, 297));
        QCOMPARE(form->Image1->pictureOffset(),
                 QPoint((form->Image1->width() - 367) / 2, (form->Image1->height() - 297) / 2));
        QCOMPARE(form->Image2->picture().size(), QSize(32, 32));
        QCOMPARE(form->Image2->pictureOffset(), QPoint(0, 0));
        qInfo("%d dpi: window font %d px, \"0\" %d px high, client %dx%d, own fonts %d %d %d",
              m_density->dpi, form->font().pixelSize(), m_density->lineHeight, form->width(),
              form->height(), form->Label2->font().pixelSize(), form->Label8->font().pixelSize(),
              form->Label7->font().pixelSize());
    }

    // The readout at its start texts and at its widest ones: headings, numbers and the title
    // line each keep to their own room.
    void readoutKeepsItsRoom_data()
    {
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("time");
        QTest::newRow("start") << "--"
                               << "--:--";
        QTest::newRow("playing") << "01"
                                 << "00:00";
        QTest::newRow("widest") << "88"
                                << "88:88";
    }
    void readoutKeepsItsRoom()
    {
        QFETCH(QString, track);
        QFETCH(QString, time);
        TForm1* form = m_fixture.form1.get();
        form->Label10->setCaption(track);
        form->Label11->setCaption(time);
        QCOMPARE(overlaps(form), QString());
    }

    void informationWindow()
    {
        TForm2* form = m_fixture.form2.get();
        checkWindow(form, form->description(), m_density->informationClient);
        QCOMPARE(form->Image1->pictureOffset(), QPoint(0, 0));
        QCOMPARE(overlaps(form), QString());
    }
};

PLAYER_TEST_MAIN(TestPlayerScaling)
#include "test_player_scaling.moc"
