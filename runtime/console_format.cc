/*
 * Formats a console line into a caller's buffer, or gives up with -1 so that the caller can use
 * the C library. console_format copies the text up to each percent sign, reads the precision and
 * the l, then converts one argument; Out keeps the write position and refuses whatever would pass
 * the buffer's end. No terminating null is written, so the returned length is what delimits the
 * line.
 */
#include "runtime/console_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

struct Out {
    char* p;
    char* end;
    bool put(const char* s, size_t n) {
        if (static_cast<size_t>(end - p) < n) return false;
        std::memcpy(p, s, n);
        p += n;
        return true;
    }
    template <class T, class... A>
    bool number(T v, A... how) {
        // to_chars ignores the locale and reports a lack of room through ec.
        const std::to_chars_result r = std::to_chars(p, end, v, how...);
        if (r.ec != std::errc()) return false;
        p = r.ptr;
        return true;
    }
};

}  // namespace

int console_format(char* buf, size_t cap, const char* format, va_list args) {
    Out out{buf, buf + cap};
    const char* f = format;
    while (*f != '\0') {
        const char* pct = std::strchr(f, '%');
        if (pct == nullptr) pct = f + std::strlen(f);
        if (!out.put(f, static_cast<size_t>(pct - f))) return -1;
        if (*pct == '\0') break;
        f = pct + 1;
        // A 0 flag without a width pads to nothing.
        while (*f == '0') ++f;
        // -1 means no precision was given; "%.f" gives 0, as in printf.
        int precision = -1;
        if (*f == '.') {
            ++f;
            precision = 0;
            while (*f >= '0' && *f <= '9') {
                precision = precision * 10 + (*f - '0');
                // Checked at each digit, so a long digit string cannot overflow the int.
                if (precision > 100) return -1;
                ++f;
            }
        }
        bool is_long = false;
        if (*f == 'l') {
            is_long = true;
            ++f;
        }
        // After a lone percent sign at the end this reads the null, and the default case returns
        // before f is used again.
        const char conv = *f++;
        // For integers and strings a precision means something else, a minimum of digits or a
        // maximum length, so those go to the C library.
        if (precision >= 0 && conv != 'f') return -1;
        if (is_long && conv != 'd' && conv != 'i' && conv != 'u' && conv != 'x') return -1;
        bool ok = true;
        switch (conv) {
            case 'd':
            // The type read must match the one passed, or the later arguments would be read
            // wrongly.
            case 'i': ok = is_long ? out.number(va_arg(args, long)) : out.number(va_arg(args, int)); break;
            case 'u':
                ok = is_long ? out.number(va_arg(args, unsigned long)) : out.number(va_arg(args, unsigned));
                break;
            case 'x':
                ok = is_long ? out.number(va_arg(args, unsigned long), 16) : out.number(va_arg(args, unsigned), 16);
                break;
            case 'c': {
                const char c = static_cast<char>(static_cast<unsigned char>(va_arg(args, int)));
                ok = out.put(&c, 1);
                break;
            }
            case 's': {
                const char* s = va_arg(args, const char*);
                if (s == nullptr) return -1;  // the C library's "(null)" is its own affair
                ok = out.put(s, std::strlen(s));
                break;
            }
            case 'f': {
                const double v = va_arg(args, double);
                if (!std::isfinite(v)) return -1;
                // Correctly rounded, as the C library's printf rounds.
                ok = out.number(v, std::chars_format::fixed, precision < 0 ? 6 : precision);
                break;
            }
            case '%': ok = out.put("%", 1); break;
            default: return -1;
        }
        if (!ok) return -1;
    }
    return static_cast<int>(out.p - buf);
}
