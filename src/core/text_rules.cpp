/*
 * Treats numbers as text: a string of digits from any script is checked, rewritten as ASCII digits
 * without leading zeros, and then compared or incremented in that form, so no integer type limits
 * its length. Checking and rewriting both walk the text by code point, and decimal_value asserts
 * that its input has passed the check. The other functions trim text and handle UTF-8 bytes.
 */
#include "text_rules.h"

#include <QStringDecoder>

namespace {

// Calls `visit` with each code point; some decimal digits lie outside the Basic Multilingual
// Plane, so UTF-16 units alone would miss them. A lone surrogate is passed on as itself.
template <typename Visit> bool for_each_code_point(QStringView text, Visit visit) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (!visit(code))
            return false;
    }
    return true;
}

} // namespace

bool is_decimal_digits(QStringView text) {
    if (text.isEmpty())
        return false;
    return for_each_code_point(
        text, [](char32_t code) { return QChar::category(code) == QChar::Number_DecimalDigit; });
}

QString decimal_value(QStringView digits) {
    Q_ASSERT(is_decimal_digits(digits));
    QString ascii;
    ascii.reserve(digits.size());
    for_each_code_point(digits, [&ascii](char32_t code) {
        const int value = QChar::digitValue(code);
        // Zeros are skipped only until a first digit is written: "0070" gives "70".
        if (value > 0 || !ascii.isEmpty())
            ascii.append(QChar(u'0' + value));
        return true;
    });
    if (ascii.isEmpty())
        ascii = QStringLiteral("0");
    return ascii;
}

int compare_decimal(QStringView a, QStringView b) {
    const QString left = decimal_value(a);
    const QString right = decimal_value(b);
    // Without leading zeros the longer text is the larger number: "10" beats "9".
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    return left.compare(right);
}

QString decimal_successor(QStringView digits) {
    QString result = decimal_value(digits);
    qsizetype i = result.size() - 1;
    // The carry: "199" becomes "100" here and "200" below; "99" becomes "00", leaves `i` at -1 and
    // gets a 1 in front.
    while (i >= 0 && result[i] == u'9') {
        result[i] = u'0';
        --i;
    }
    if (i < 0)
        result.prepend(u'1');
    else
        result[i] = QChar(result[i].unicode() + 1);
    return result;
}

QString trim_text(QStringView text) {
    return text.trimmed().toString();
}

QByteArrayView without_bom(QByteArrayView bytes) {
    return bytes.startsWith(utf8_bom) ? bytes.sliced(utf8_bom.size()) : bytes;
}

std::optional<QString> decode_utf8_strict(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // decode() returns a lazy object; converting it to QString does the decoding, so this must
    // come before hasError().
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
