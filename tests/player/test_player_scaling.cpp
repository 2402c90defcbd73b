#include "player/layoutscaling.h"
#include "player/timage.h"
#include "player/tlabel.h"
#include "tests/player/playerfixture.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QScreen>
#include <cmath>

// The player window on a denser screen: run on a display whose Xft.dpi is 144. The window font
// follows the density, then boxes, own fonts and the client area follow the font's "0".
class TestPlayerScaling : public QObject
{
    Q_OBJECT

    PlayerFixture m_fixture;

    static int nearest(double value) { return int(std::lround(value)); }

private slots:
    void initTestCase()
    {
        m_fixture.open();
        QVERIFY(QTest::qWaitForWindowExposed(m_fixture.form1.get()));
    }
    void cleanupTestCase() { m_fixture.close(); }

    void densityAndRatio()
    {
        TForm1* form = m_fixture.form1.get();
        QCOMPARE(qRound(form->screen()->logicalDotsPerInchY()), 144);
        // 11 pixels at 96 ppi are 16.5 at 144: to the nearest pixel, 17.
        QCOMPARE(QFontInfo(form->font()).pixelSize(), 17);
        const int measured = QFontMetrics(form->font()).height();
        QVERIFY2(measured != 13, "the denser screen must change the text height");
        const double r = measured / 13.0;
        QCOMPARE(form->size(), QSize(nearest(334 * r), nearest(265 * r)));
        QTRY_COMPARE(form->frameGeometry().topLeft(), QPoint(465, 142)); // the place is kept

        // Boxes by their edges; the labels' widths and heights then follow their texts.
        for (const ControlDescription& control : form->description().controls) {
            auto* widget = form->findChild<QWidget*>(control.name);
            if (!widget)
                continue;
            const QRect d = control.box;
            const int left = nearest(d.x() * r);
            const int top = nearest(d.y() * r);
            QCOMPARE(widget->pos(), QPoint(left, top));
            if (qobject_cast<TLabel*>(widget))
                continue;
            QCOMPARE(widget->size(), QSize(nearest((d.x() + d.width()) * r) - left,
                                           nearest((d.y() + d.height()) * r) - top));
        }

        // Own fonts in whole points: 8, 12 and 20 points times r, at 144 ppi.
        auto expectedPixels = [&](int designedPixels) {
            const long points = std::lround(std::lround(designedPixels * 72.0 / 96) * r);
            return nearest(points * 144.0 / 72);
        };
        QCOMPARE(form->Label2->font().pixelSize(), expectedPixels(11));
        QCOMPARE(form->Label8->font().pixelSize(), expectedPixels(16));
        QCOMPARE(form->Label7->font().pixelSize(), expectedPixels(27));
        QCOMPARE(form->Button2->font().pixelSize(), expectedPixels(11));
        QCOMPARE(form->Button3->font(), form->font()); // the window font of the denser screen

        // Pictures keep their size: the background centred anew, the icons at their corners.
        QCOMPARE(form->Image1->picture().size(), QSize(367, 297));
        QCOMPARE(form->Image1->pictureOffset(),
                 QPoint((form->Image1->width() - 367) / 2, (form->Image1->height() - 297) / 2));
        QCOMPARE(form->Image2->picture().size(), QSize(32, 32));
        QCOMPARE(form->Image2->pictureOffset(), QPoint(0, 0));
        qInfo("measured height of \"0\": %d, r = %.4f, client %dx%d", measured, r, form->width(),
              form->height());
    }
};

PLAYER_TEST_MAIN(TestPlayerScaling)
#include "test_player_scaling.moc"
