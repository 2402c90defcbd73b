/*
 * Draws a caption in a stored colour and font, with the setters requesting a repaint. Calling
 * adjustBounds turns automatic sizing on, after which caption and font changes resize the label as
 * well.
 */
#include "player/tlabel.h"

#include <QFontMetrics>
#include <QPainter>

TLabel::TLabel(QWidget* parent) : TGraphicControl(parent) {}

void TLabel::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    setAccessibleName(caption);
    if (m_autoSize)
        adjustBounds();
    update();
}

void TLabel::setTextColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

void TLabel::setLabelFont(const QFont& font)
{
    setFont(font);
    if (m_autoSize)
        adjustBounds();
    update();
}

void TLabel::adjustBounds()
{
    m_autoSize = true;
    const QFontMetrics metrics(font());
    setGeometry(x(), y(), metrics.horizontalAdvance(m_caption), metrics.height());
}

void TLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_colour);
    // drawText takes the baseline, so an ascent of 11 puts the text's top at 0.
    painter.drawText(0, QFontMetrics(font()).ascent(), m_caption);
}
