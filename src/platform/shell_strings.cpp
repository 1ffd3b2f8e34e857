/*
 * Converts leading decimal digits, so "-12abc" gives -12; the sum is unsigned, so that long digit
 * runs wrap without signed overflow.
 */
#include "platform/shell_strings.h"

int StrToIntA(LPCSTR text) {
    if (!text)
        return 0;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    unsigned value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + static_cast<unsigned>(*text - '0');
    return static_cast<int>(negative ? 0u - value : value);
}
