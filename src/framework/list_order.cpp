#include "framework/list_order.h"

#include <QCollator>

#include <algorithm>

namespace framework {
namespace {

const QCollator& Collator() {
    static const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

} // namespace

int CompareListText(const QString& a, const QString& b) {
    return Collator().compare(a, b);
}

void SortLikeListBox(std::vector<std::string>& texts) {
    std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        return CompareListText(QString::fromLocal8Bit(a.c_str()),
                               QString::fromLocal8Bit(b.c_str())) < 0;
    });
}

} // namespace framework
