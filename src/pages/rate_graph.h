// The General page's graph of packets per second sent and received, and errors when there are
// any, over the last minute: one sample a refresh, drawn with QPainter (a polyline of at most
// 300 points needs no chart library), scaled to the busiest sample shown so that a burst and an
// idle link both read.
#pragma once

#include <QWidget>

#include <array>
#include <optional>

namespace pages {

class RateGraph : public QWidget {
public:
    // 60 seconds of 200 ms refreshes.
    static constexpr int kSamples = 300;

    explicit RateGraph(QWidget* parent = nullptr);

    // One refresh's rates (per second); nothing where a rate is unknown.
    void AddSample(std::optional<double> sent, std::optional<double> received,
                   std::optional<double> errors);
    // A new adapter, or a gap nobody saw (the window was hidden): the graph starts again.
    void Clear();
    // The scale's top: the busiest sample shown rounded up to 1, 2 or 5 times a power of ten.
    double Top() const;
    int Count() const { return m_count; }
    bool ShowsErrors() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Sample {
        double sent = 0, received = 0, errors = 0;
    };
    const Sample& At(int age) const; // 0 the newest
    std::array<Sample, kSamples> m_samples{};
    int m_next = 0;
    int m_count = 0;
};

} // namespace pages
