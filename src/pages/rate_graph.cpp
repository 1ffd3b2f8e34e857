/*
 * Keeps the latest rates in a ring buffer and paints them as lines, the newest sample at the right
 * edge and older ones to its left. AddSample overwrites the oldest slot and asks for a repaint;
 * paintEvent takes its scale from Top and reads the samples back by age through At. Everything
 * drawn covers just the m_count samples held, so the scale falls again once a burst has left the
 * buffer.
 */
#include "pages/rate_graph.h"

#include "framework/translation.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pages {

namespace {

const QColor kSentColor(0x2a, 0x6f, 0xc4);
const QColor kReceivedColor(0x2e, 0x9e, 0x44);
const QColor kErrorColor(0xd2, 0x3b, 0x30);
constexpr int kMargin = 3;

// Three significant digits with a unit: 5000 reads 5k/s and 2000000 reads 2M/s.
QString RateText(double rate) {
    return rate >= 1000000 ? QString::number(rate / 1000000, 'g', 3) + "M/s"
           : rate >= 1000  ? QString::number(rate / 1000, 'g', 3) + "k/s"
                           : QString::number(rate, 'g', 3) + "/s";
}

} // namespace

RateGraph::RateGraph(QWidget* parent) : QWidget(parent) {
    setAccessibleName("Packets per second");
    setAccessibleDescription("Packets sent and received per second over the last minute");
}

void RateGraph::AddSample(std::optional<double> sent, std::optional<double> received,
                          std::optional<double> errors) {
    // A counter that went back (a driver reset) counts as nothing for that refresh.
    auto value = [](std::optional<double> rate) { return std::max(0.0, rate.value_or(0.0)); };
    m_samples[static_cast<size_t>(m_next)] = {value(sent), value(received), value(errors)};
    // m_next is the slot to write next; once the buffer is full it is also the oldest sample.
    // After slot 299 it returns to 0.
    m_next = (m_next + 1) % kSamples;
    m_count = std::min(m_count + 1, kSamples);
    update();
}

// The old samples stay in the array; a count of 0 is enough, as readers stop at m_count.
void RateGraph::Clear() {
    m_count = 0;
    m_next = 0;
    update();
}

const RateGraph::Sample& RateGraph::At(int age) const {
    // Adding kSamples keeps the dividend from going negative: with m_next at 0, age 0 gives 299,
    // the last slot written. The age must stay below kSamples.
    return m_samples[static_cast<size_t>((m_next - 1 - age + kSamples) % kSamples)];
}

double RateGraph::Top() const {
    double busiest = 0;
    for (int age = 0; age < m_count; ++age) {
        const Sample& sample = At(age);
        busiest = std::max({busiest, sample.sent, sample.received, sample.errors});
    }
    // An idle link keeps a scale of 10/s, so that one packet still shows as a step.
    if (busiest <= 10)
        return 10;
    // For 340 the power is 100; 100 and 200 fall short, so the top is 500. For 700 even 500 falls
    // short, and the top is 1000.
    const double power = std::pow(10.0, std::floor(std::log10(busiest)));
    for (double step : {1.0, 2.0, 5.0})
        if (step * power >= busiest)
            return step * power;
    return 10 * power;
}

bool RateGraph::ShowsErrors() const {
    for (int age = 0; age < m_count; ++age)
        if (At(age).errors > 0)
            return true;
    return false;
}

void RateGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The scale and the legend on a line of their own above the lines they explain.
    const QFontMetrics metrics = painter.fontMetrics();
    const QRectF area =
        QRectF(rect()).adjusted(kMargin, kMargin + metrics.height(), -kMargin, -kMargin);
    painter.fillRect(rect(), palette().base());
    painter.setPen(QPen(palette().mid().color(), 1, Qt::DotLine));
    for (int line = 0; line < 4; ++line) {
        // Lines at the top and at three, two and one quarters of the scale: 200, 150, 100 and 50
        // for a top of 200.
        const double y = area.top() + area.height() * line / 4;
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    painter.setPen(palette().mid().color());
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));

    // At least 10, so the division below never meets zero, and no smaller than any sample, so no
    // line leaves the area.
    const double top = Top();
    // 300 points have 299 gaps between them, which puts the oldest sample of a full buffer on the
    // left edge.
    const double step = area.width() / (kSamples - 1);
    auto draw = [&](double Sample::*field, const QColor& color) {
        if (m_count < 2)
            return;
        std::array<QPointF, kSamples> points;
        for (int age = 0; age < m_count; ++age)
            points[static_cast<size_t>(age)] = {
                area.right() - age * step, area.bottom() - area.height() * (At(age).*field / top)};
        painter.setPen(QPen(color, 1.5));
        painter.drawPolyline(points.data(), m_count);
    };
    // Later lines cover earlier ones, so errors stay visible over both others.
    draw(&Sample::received, kReceivedColor);
    draw(&Sample::sent, kSentColor);
    const bool errors = ShowsErrors();
    if (errors)
        draw(&Sample::errors, kErrorColor);

    painter.setPen(palette().text().color());
    const double baseline = kMargin + metrics.ascent();
    painter.drawText(QPointF(area.left() + 2, baseline), RateText(top));
    double x = area.right();
    // Writes from the right edge leftwards, so the calls run in reverse of reading order: Sent,
    // Received, Errors.
    auto legend = [&](const QString& text, const QColor& color) {
        x -= metrics.horizontalAdvance(text);
        painter.setPen(color);
        painter.drawText(QPointF(x, baseline), text);
        x -= metrics.horizontalAdvance("  ");
    };
    if (errors)
        legend(framework::Tr(QString("Errors")), kErrorColor);
    legend(framework::Tr(QString("Received")), kReceivedColor);
    legend(framework::Tr(QString("Sent")), kSentColor);
}

} // namespace pages
