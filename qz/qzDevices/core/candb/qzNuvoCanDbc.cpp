/*
 * Writes the items of a CAN database as DBC lines and keeps the in-memory model they come from.
 * Numbers are split into decimal digits and an exponent, then laid out as text; the append
 * functions check names before they write them and throw when a line could not be read back.
 * ToString and AsString wrap those functions in a builder of their own. Signals carry flags
 * telling how they were made, and the deleter relies on these to run the right destructor and to
 * leave memory owned by the node alone. Signals must be destroyed before that memory is released.
 */
#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include "qz/qzDevices/core/candb/qzCanDbcText.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <typeinfo>

namespace qzCanDbc {

namespace {

char* copyText(char* out, std::string_view s)
{
    std::memcpy(out, s.data(), s.size());
    return out + s.size();
}

// Serves both as the rounding precision and as the largest number of integer digits written
// without an exponent.
constexpr int kSignificantDigits = 15;

// The significant digits of a finite, non-zero v in scientific form, with `decimals` digits after
// the first one or (-1) the shortest that read back to v, trailing zeros dropped; returns the
// exponent of |v| = 0.digits * 10^exponent.
constexpr int kMaxDigits = 20;
int significantDigits(double v, int decimals, char* digits, int& n)
{
    char sci[40];
    const double a = std::fabs(v);
    const char* sciEnd = decimals < 0
        ? std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific).ptr
        : std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific, decimals).ptr;
    // Dropping the point leaves bare digits. For 0.05 in shortest form the text is 5e-02: the
    // digits are "5", the exponent read is -2, and the result is -1, as 0.05 = 0.5 * 10^-1.
    n = 0;
    const char* p = sci;
    while (p < sciEnd && *p != 'e') {
        if (*p != '.')
            digits[n++] = *p;
        ++p;
    }
    // The first digit is kept in any case, so the caller gets at least one.
    while (n > 1 && digits[n - 1] == '0')
        --n;
    ++p; // 'e'
    const bool negativeExp = *p == '-';
    ++p; // sign
    int e10 = 0;
    while (p < sciEnd)
        e10 = e10 * 10 + (*p++ - '0');
    return (negativeExp ? -e10 : e10) + 1;
}

// Lays out the significant digits of a value 0.digits * 10^exponent: plainly from 0.001 up to
// 15 integer digits, otherwise in scientific form with at least minExponentDigits exponent digits.
char* layOutDigits(char* out, bool negative, const char* digits, int n, int exponent, int minExponentDigits)
{
    if (negative)
        *out++ = '-';
    // 0.0001 is 0.1 * 10^-3 and still prints plainly; 0.00001 has exponent -4 and becomes 1E-005
    // with three exponent digits. At the upper end 1e15 has exponent 16 and becomes 1E015.
    if (exponent > kSignificantDigits || exponent < -3) {
        *out++ = digits[0];
        if (n > 1) {
            *out++ = '.';
            out = copyText(out, std::string_view(digits + 1, size_t(n - 1)));
        }
        *out++ = 'E';
        // The text has one digit before the point while `exponent` counts from 0.digits, hence one
        // less.
        const int e = exponent - 1;
        if (e < 0)
            *out++ = '-';
        char eb[8];
        const char* ebEnd = std::to_chars(eb, eb + sizeof eb, e < 0 ? -e : e).ptr;
        // Pads the exponent with leading zeros: 1.5e20 gives 1.5E020 for a minimum of 3 and 1.5E20
        // for 0. The clamp bounds the padding, so that the text stays within kFloatTextMax.
        for (int k = int(ebEnd - eb); k < std::clamp(minExponentDigits, 0, 4); ++k)
            *out++ = '0';
        return copyText(out, std::string_view(eb, size_t(ebEnd - eb)));
    }
    if (exponent <= 0) {
        *out++ = '0';
        *out++ = '.';
        for (int k = 0; k < -exponent; ++k)
            *out++ = '0';
        return copyText(out, std::string_view(digits, size_t(n)));
    }
    // Zeros fill the integer places whose trailing zeros were dropped: digits "1" with exponent 6
    // give 100000. Digits "15" with exponent 1 give 1.5, the rest following the point below.
    for (int i = 0; i < exponent; ++i)
        *out++ = i < n ? digits[i] : '0';
    if (n > exponent) {
        *out++ = '.';
        out = copyText(out, std::string_view(digits + exponent, size_t(n - exponent)));
    }
    return out;
}

} // namespace

char* formatGeneral15To(char* out, double v, int minExponentDigits)
{
    // Whole numbers of up to 15 digits are by far the most common values (factor 1, offset 0,
    // ranges); they skip the general formatter.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
        // Negative zero compares equal to 0 as well, so it is written without a sign.
        if (v == 0) {
            *out = '0';
            return out + 1;
        }
        return std::to_chars(out, out + kFloatTextMax, static_cast<long long>(v)).ptr;
    }
    if (std::isnan(v))
        return copyText(out, "NAN");
    if (std::isinf(v))
        return copyText(out, v < 0 ? "-INF" : "INF");

    // 17 significant digits, correctly rounded, then rounded half up to 15: the same two steps
    // as the general number formatter, so both give the same text.
    char digits[kMaxDigits];
    int n = 0;
    // 16 decimals after the first digit make the 17 digits the rounding below starts from.
    int exponent = significantDigits(v, 16, digits, n);

    constexpr int precision = kSignificantDigits;
    if (n > precision) {
        // The digit after the 15th decides alone. 0.1 + 0.2 has the 17 digits 30000000000000004;
        // the 16th is 0, so the text becomes 0.3, whereas formatExactTo keeps 0.30000000000000004.
        const bool up = digits[precision] >= '5';
        n = precision;
        if (up) {
            int i = n - 1;
            // Carries through trailing nines; the first digit that is not a nine takes the one.
            while (i >= 0 && digits[i] == '9') {
                digits[i] = '0';
                --i;
            }
            if (i < 0) {
                // The digits were nines throughout, so the value moves up to the next power of
                // ten: 99999.999999999985 becomes digit "1" with the exponent raised from 5 to 6,
                // printed as 100000.
                digits[0] = '1';
                n = 1;
                ++exponent;
            } else {
                ++digits[i];
            }
        }
        while (n > 0 && digits[n - 1] == '0')
            --n;
    }

    return layOutDigits(out, std::signbit(v), digits, n, exponent, minExponentDigits);
}

QString formatGeneral15(double v, int minExponentDigits)
{
    char buf[kFloatTextMax];
    return QString::fromLatin1(buf, formatGeneral15To(buf, v, minExponentDigits) - buf);
}

char* formatExactTo(char* out, double v, int minExponentDigits)
{
    // Whole numbers, NaN and the infinities as the 15-digit text does them.
    if (!std::isfinite(v) || (v == std::trunc(v) && std::fabs(v) < 1e15))
        return formatGeneral15To(out, v, minExponentDigits);

    // The shortest digits that read back to v (at most 17), laid out like the 15-digit text.
    // Where 15 digits are enough these are the 15-digit text's own digits: rounding the value to
    // 15 digits gives the shortest digits then, as they lie far closer to it than half a unit of
    // the 15th digit.
    char digits[kMaxDigits];
    int n = 0;
    const int exponent = significantDigits(v, -1, digits, n);

    return layOutDigits(out, std::signbit(v), digits, n, exponent, minExponentDigits);
}

QString formatExact(double v, int minExponentDigits)
{
    char buf[kFloatTextMax];
    return QString::fromLatin1(buf, formatExactTo(buf, v, minExponentDigits) - buf);
}

bool IsValidDbcName(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        // A digit is accepted from the second character on: "Msg1" passes, "1Msg" does not.
        // Letters outside ASCII, such as umlauts, fail as well.
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

namespace {

QString nameRule()
{
    return qz::_("Ein DBC-Name besteht aus Buchstaben (A-Z, a-z), Ziffern und \"_\" und beginnt mit einem "
                 "Buchstaben oder \"_\"; Leerzeichen und andere Zeichen sind nicht erlaubt.");
}

} // namespace

void CheckDbcName(const QString& name, const QString& what)
{
    // Same rule as the line writers apply, but raised as EConvertError for a name being entered;
    // the writers raise EWriteError.
    if (!IsValidDbcName(name))
        throw qz::EConvertError(qz::_("\"%1\" ist kein gültiger Name für %2. %3").arg(name, what, nameRule()));
}

namespace {

bool equalsAsciiIgnoringCase(const QString& s, QLatin1String keyword)
{
    return s.compare(keyword, Qt::CaseInsensitive) == 0;
}

bool isBlankText(QStringView s)
{
    // Control characters up to the space count as blank, and so does the empty text.
    for (QChar c : s)
        if (c.unicode() > ' ')
            return false;
    return true;
}

[[noreturn]] void raiseBadName(const QString& element, const QString& name)
{
    throw qz::EWriteError(
        qz::_("%1: der Name \"%2\" kann nicht in DBC-Text geschrieben werden. %3").arg(element, name, nameRule()));
}

// Quoted texts take any character but these: a zero makes the file binary data, and a unit is
// read on its signal's line only.
bool holdsZero(QStringView s)
{
    return s.contains(QChar(0));
}

bool holdsZeroOrBreak(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() == 0 || c.unicode() == '\n' || c.unicode() == '\r')
            return true;
    return false;
}

QString messageElement(const TCanMessage& msg)
{
    return qz::_("Botschaft \"%1\" (ID %2)").arg(msg.Name()).arg(msg.ID());
}

QString signalElement(const TCanSignal& sig)
{
    const TCanMessage* msg = sig.CanMessage();
    return msg ? qz::_("Signal \"%1\" der Botschaft \"%2\" (ID %3)").arg(sig.Name(), msg->Name()).arg(msg->ID())
               : qz::_("Signal \"%1\"").arg(sig.Name());
}

// A node name of a message or signal line: a DBC name, or blank (the writer puts the default).
// `element` names the message or signal, only made for an error.
template <typename Element> void checkNodeName(const QString& node, const Element& element, const char* role)
{
    // A blank name passes and the append functions write it as it stands; putting in the default
    // is left to the caller.
    if (!isBlankText(node) && !IsValidDbcName(node))
        raiseBadName(element() + QStringLiteral(", ") + qz::tr(role), node);
}

} // namespace

void appendMessageLine(TextBuilder& b, const TCanMessage& msg)
{
    // Both names are checked before the first character is appended, so a refused message leaves
    // the builder as it was.
    if (!IsValidDbcName(msg.Name()))
        raiseBadName(messageElement(msg), msg.Name());
    const QString& transmitter = msg.ShareTransmitter().str();
    checkNodeName(
        transmitter, [&msg] { return messageElement(msg); }, qz::N_("Sender"));
    // Gives, for example, BO_ 100 Motor: 8 Vector__XXX, without a line break.
    b.ascii("BO_ ");
    b.number(msg.ID());
    b.ch(' ');
    b.text(msg.Name());
    b.ascii(": ");
    b.number(msg.Length());
    b.ch(' ');
    b.text(transmitter);
}

namespace {

// Everything after the multiplex part " : " / " M : " / " m<n> : ".
void appendSignalTail(TextBuilder& b, const TCanSignal& sig)
{
    const QString& receiver = sig.ShareReciever().str();
    checkNodeName(
        receiver, [&sig] { return signalElement(sig); }, qz::N_("Empfänger"));
    // A full tail reads, for example, 0|8@1+ (1,0) [0|255] "rpm"  Vector__XXX, with two blanks
    // before the receiver.
    b.number(sig.StartBit());
    b.ch('|');
    b.number(sig.Length());
    b.ch('@');
    // The enumerator's number is the digit of the DBC text itself, so renumbering TByteOrder would
    // change the files.
    b.number(static_cast<int>(sig.ByteOrder()));
    b.ch(sig.ValueType() == TValueType::SIGNED ? '-' : '+');
    b.ascii(" (");
    b.dbcFloat(sig.Factor());
    b.ch(',');
    b.dbcFloat(sig.Offset());
    b.ascii(") [");
    b.dbcFloat(sig.Minimum());
    b.ch('|');
    b.dbcFloat(sig.Maximum());
    // By now part of the line is in the builder. A caller that catches the EWriteError must
    // discard the text gathered so far instead of carrying on with it.
    if (holdsZeroOrBreak(sig.ShareYUnit().str()))
        throw qz::EWriteError(qz::_("%1: die Einheit enthält einen Zeilenumbruch oder ein Nullzeichen; so kann "
                                    "sie nicht in DBC-Text geschrieben werden.")
                                  .arg(signalElement(sig)));
    b.ascii("] \"");
    b.quotedText(sig.ShareYUnit().str());
    b.ascii("\"  ");
    b.text(receiver);
}

void checkSignalName(const TCanSignal& sig)
{
    if (!IsValidDbcName(sig.Name()))
        raiseBadName(signalElement(sig), sig.Name());
}

} // namespace

void appendSignalLine(TextBuilder& b, const TCanSignal& sig)
{
    checkSignalName(sig);
    b.ascii("SG_ ");
    b.text(sig.Name());
    // The kind the signal was made as decides here, not the IsMultiplexed flag, which can be set
    // on a plain signal too.
    if (const TCanSignalMultiplexed* mux = sig.AsMultiplexed()) {
        // The switch mark wins when both flags are set. With neither flag the line looks like that
        // of a plain signal.
        if (mux->IsMultiplexerSwitch()) {
            b.ascii(" M");
        } else if (mux->IsMultiplexerSwitchValue()) {
            b.ascii(" m");
            b.number(mux->MultiplexerSwitchValue());
        }
    }
    b.ascii(" : ");
    appendSignalTail(b, sig);
}

void appendCommentLine(TextBuilder& b, const TCanComment& cm)
{
    const QString& type = cm.TypeElement();
    bool withId = false;
    bool withSignal = false;
    // A comment without an element type belongs to the whole database and gets the keyword and the
    // text alone, as in CM_ "text";.
    if (type.isEmpty()) {
    } else if (equalsAsciiIgnoringCase(type, QLatin1String("BU_"))
        || equalsAsciiIgnoringCase(type, QLatin1String("BO_")) || equalsAsciiIgnoringCase(type, QLatin1String("EV_"))) {
        withId = true;
    } else if (equalsAsciiIgnoringCase(type, QLatin1String("SG_"))) {
        withId = withSignal = true;
    } else {
        // Nothing has been appended yet, so the builder is unchanged and AsString returns a null
        // string.
        return; // an element kind the text has no form for
    }
    b.text(cm.ID);
    // The type is compared without regard to case but written as held. A signal comment reads CM_
    // SG_ 100 Speed "text";, a message comment has no signal name.
    if (withId) {
        b.ch(' ');
        b.text(type);
        b.ch(' ');
        b.text(cm.MsgIDOrNodeName());
    }
    if (withSignal) {
        b.ch(' ');
        b.text(cm.SignalName());
    }
    // Zero characters are refused, while line breaks pass: a comment may run over several lines,
    // unlike a unit.
    if (holdsZero(cm.Comment())) {
        QString element = cm.ID;
        if (withId)
            element += u' ' + type + u' ' + cm.MsgIDOrNodeName();
        if (withSignal)
            element += u' ' + cm.SignalName();
        throw qz::EWriteError(qz::_("Kommentar \"%1\": der Text enthält ein Nullzeichen; so kann er nicht in "
                                    "DBC-Text geschrieben werden.")
                                  .arg(element));
    }
    b.ascii(" \"");
    b.quotedText(cm.Comment());
    b.ascii("\";");
}

void appendValueTypeLine(TextBuilder& b, const TCanSignalValueType& vt)
{
    // The identifier is written unsigned like in the message lines, so that an extended
    // identifier (bit 31) reads back as the same value.
    b.text(vt.ID);
    b.ch(' ');
    // For 0x80000001 this writes 2147483649; passed through a signed int it would come out
    // negative.
    b.number(vt.MsgID());
    b.ch(' ');
    b.text(vt.SignalName());
    b.ascii(" : ");
    b.number(static_cast<int>(vt.DataType()));
    b.ch(';');
}

// --- TSharedText

TSharedText::TSharedText(const QString& text)
{
    // The empty text gets no data block, which is what lets isEmpty test the pointer alone. A new
    // block starts with a count of 1, held by this object.
    if (!text.isEmpty()) {
        m_d = new Data;
        m_d->text = text;
    }
}

const QString& TSharedText::str() const
{
    // The static string lets the function return a reference for the null case too. A reference
    // into shared data holds good while some TSharedText still refers to that data.
    static const QString empty;
    return m_d ? m_d->text : empty;
}

} // namespace qzCanDbc

// --- TCanSignal

namespace {

// One shared copy of the default node name for every new message and signal.
const qzCanDbc::TSharedText& sharedDefaultNode()
{
    // Copies raise the reference count instead of allocating, so a new signal or message costs no
    // text of its own.
    static const qzCanDbc::TSharedText text(qzCanDbc::defaultNodeName());
    return text;
}

} // namespace

TCanSignal::TCanSignal()
    : m_reciever(sharedDefaultNode())
{
}

TCanSignal::TCanSignal(TCanMessage* message)
    : TCanSignal()
{
    // Sets the back reference and nothing more; the signal enters the message's list through
    // TCanMessage::Add.
    m_canMessage = message;
}

TCanSignal::~TCanSignal() = default;

void qzCanDbc::TCanSignalDeleter::operator()(TCanSignal* signal) const
{
    if (!signal)
        return;
    // The destructor is not virtual, so the flags choose the type. A signal placed in the node's
    // block is destroyed in place, because its address never came from a single `new` and must not
    // go to `delete`.
    if (signal->m_inNodeMemory) {
        // The node frees the memory.
        if (signal->m_madeMultiplexed)
            static_cast<TCanSignalMultiplexed*>(signal)->~TCanSignalMultiplexed();
        else
            signal->~TCanSignal();
    } else if (signal->m_madeMultiplexed) {
        delete static_cast<TCanSignalMultiplexed*>(signal);
    } else {
        delete signal;
    }
}

TCanSignalPtr TCanSignal::NewSignal(TCanMessage* message)
{
    return TCanSignalPtr(new TCanSignal(message));
}

TCanSignalMultiplexedPtr TCanSignal::NewMultiplexedSignal(TCanMessage* message)
{
    return TCanSignalMultiplexedPtr(new TCanSignalMultiplexed(message));
}

TCanSignalMultiplexed* TCanSignal::AsMultiplexed()
{
    // The cast is sound because both TCanSignalMultiplexed constructors set this flag and
    // SetIsMultiplexed leaves it alone.
    return m_madeMultiplexed ? static_cast<TCanSignalMultiplexed*>(this) : nullptr;
}

const TCanSignalMultiplexed* TCanSignal::AsMultiplexed() const
{
    return m_madeMultiplexed ? static_cast<const TCanSignalMultiplexed*>(this) : nullptr;
}

QString TCanSignal::ToString() const
{
    // The size is an estimate that spares regrowth; the factor 2 covers units in which every
    // character needs a backslash. The builder still grows when it falls short.
    qzCanDbc::TextBuilder b(96 + m_name.size() + 2 * (YUnit().size() + Reciever().size()));
    qzCanDbc::appendSignalLine(b, *this);
    return b.take();
}

// --- TCanSignalMultiplexed

TCanSignalMultiplexed::TCanSignalMultiplexed()
{
    // Two flags with different duties: this one has a public setter and is plain data, while
    // m_madeMultiplexed steers the casts and the deletion and must match the real type.
    SetIsMultiplexed(true);
    m_madeMultiplexed = true;
}

TCanSignalMultiplexed::TCanSignalMultiplexed(TCanMessage* message)
    : TCanSignal(message)
{
    SetIsMultiplexed(true);
    m_madeMultiplexed = true;
}

// --- TCanMessage

TCanMessage::TCanMessage()
    : m_transmitter(sharedDefaultNode())
{
}

TCanMessage::TCanMessage(TCanNode* node)
    : TCanMessage()
{
    m_canNode = node;
}

TCanMessage::~TCanMessage()
{
    m_switch = nullptr;
}

void TCanMessage::SetID(uint32_t v)
{
    m_id = v;
    // The hexadecimal text is not made here but in ID_Hex when asked for, and a text given earlier
    // through SetID_Hex is dropped.
    m_hexText = HexText::FromId;
    m_idHexGiven = {};
}

QString TCanMessage::ID_Hex() const
{
    switch (m_hexText) {
    case HexText::None:
        return QString();
    case HexText::AsGiven:
        return m_idHexGiven.str();
    case HexText::FromId:
        break;
    }
    // Eight characters are enough for 32 bits in base 16; no terminating zero is written, hence
    // the explicit length below. The loop turns ff into FF for an ID of 255.
    char buf[8];
    const char* end = std::to_chars(buf, buf + sizeof buf, m_id, 16).ptr;
    for (char* p = buf; p != end; ++p)
        if (*p >= 'a')
            *p = char(*p - 'a' + 'A');
    return QString::fromLatin1(buf, end - buf);
}

void TCanMessage::SetID_Hex(const QString& v)
{
    // The text is stored before it is checked, so after an EConvertError ID_Hex returns the
    // rejected text while ID keeps its former value.
    m_idHexGiven = qzCanDbc::TSharedText(v);
    m_hexText = HexText::AsGiven;
    // The limit of eight digits keeps an accepted value within 32 bits.
    bool ok = !v.isEmpty() && v.size() <= 8;
    uint32_t value = 0;
    for (const QChar c : v) {
        const int digit = qz::hexDigitValue(c);
        if (digit < 0) {
            ok = false;
            break;
        }
        // "1F" goes 0 * 16 + 1 = 1, then 1 * 16 + 15 = 31.
        value = value * 16 + uint32_t(digit);
    }
    if (!ok)
        throw qz::EConvertError(qz::_("'%1' ist kein gültiger Hexadezimalwert").arg(v));
    m_id = value;
}

QString TCanMessage::ToString() const
{
    qzCanDbc::TextBuilder b(32 + m_name.size() + Transmitter().size());
    qzCanDbc::appendMessageLine(b, *this);
    return b.take();
}

int TCanMessage::Add(TCanSignalPtr signal)
{
    // Takes ownership but does not set the signal's CanMessage; the caller names the message when
    // making the signal. A null entry must not be added, as Strings follows the pointer unchecked.
    m_signals.push_back(std::move(signal));
    return int(m_signals.size()) - 1;
}

void TCanMessage::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw qz::ERangeError(qz::_("Listenindex überschreitet das Maximum (%1)").arg(index));
    // Compared before the erase, while the signal still exists; otherwise the switch reference
    // would dangle.
    if (m_signals[size_t(index)].get() == m_switch)
        m_switch = nullptr;
    m_signals.erase(m_signals.begin() + index);
}

void TCanMessage::Clear()
{
    m_switch = nullptr;
    m_signals.clear();
}

// --- TCanNode

TCanNode::TCanNode() = default;
TCanNode::~TCanNode()
{
    m_messages.clear(); // before the memory of their signals
}

void* TCanNode::SignalMemory::allocate(size_t size)
{
    // Rounds up to a multiple of the alignment, so the next signal starts aligned too: with an
    // alignment of 8, 20 bytes become 24.
    size = (size + alignof(TCanSignal) - 1) & ~(alignof(TCanSignal) - 1);
    if (m_used + size > m_size) {
        // The rest of the current block is given up and a new one started, larger than 64 KiB if a
        // single request needs it. Earlier pointers stay good, since a growing vector moves the
        // block pointers and not the blocks.
        m_size = std::max<size_t>(size, 64 * 1024);
        m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(m_size));
        m_used = 0;
    }
    void* p = m_blocks.back().get() + m_used;
    m_used += size;
    return p;
}

void TCanNode::SignalMemory::clear()
{
    // No destructors run here; signals placed in these blocks must already be gone.
    m_blocks.clear();
    m_used = m_size = 0;
}

int TCanNode::Add(std::unique_ptr<TCanMessage> message)
{
    m_messages.push_back(std::move(message));
    return int(m_messages.size()) - 1;
}

void TCanNode::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw qz::ERangeError(qz::_("Listenindex überschreitet das Maximum (%1)").arg(index));
    // Signals made in the node's memory are destroyed with the message, but their bytes are held
    // until Clear or the node's end.
    m_messages.erase(m_messages.begin() + index);
}

void TCanNode::Clear()
{
    // The messages go first because their signals may lie in the blocks freed next.
    m_messages.clear();
    m_signalMemory.clear();
}

int TCanNode::GetMessageIdOccurrence(int64_t MsgID) const
{
    int n = 0;
    for (const auto& m : m_messages)
        if (m && int64_t(m->ID()) == MsgID)
            ++n;
    return n;
}

// --- Section items

TCanBaseClass::TCanBaseClass() = default;
TCanBaseClass::~TCanBaseClass() = default;

TCanComment::TCanComment()
{
    // The keyword becomes the first word of the written line.
    ID = QStringLiteral("CM_");
}

TCanComment::TCanComment(const QString& comment)
    : TCanComment()
{
    m_comment = comment;
}

QString TCanComment::AsString() const
{
    // Twice the comment's length leaves room for a backslash before each character.
    qzCanDbc::TextBuilder b(32 + 2 * m_comment.size() + m_signalName.size() + m_msgIdOrNodeName.size());
    qzCanDbc::appendCommentLine(b, *this);
    return b.take();
}

TCanSignalValueType::TCanSignalValueType()
{
    ID = QStringLiteral("SIG_VALTYPE_");
}

QString TCanSignalValueType::AsString() const
{
    qzCanDbc::TextBuilder b(32 + ID.size() + m_signalName.size());
    qzCanDbc::appendValueTypeLine(b, *this);
    return b.take();
}

// --- TDbcFile

TDbcFile::TDbcFile()
    : m_node(std::make_unique<TCanNode>())
{
}

TDbcFile::~TDbcFile() = default;

void TDbcFile::ClearContent()
{
    // The node is emptied, not replaced, so a pointer from CanNode stays good while those to
    // messages and signals do not. File name, author, date and version are kept.
    m_node->Clear();
    m_globalComments.clear();
    m_valueTypes.clear();
    m_elementComments.clear();
    m_droppedLineCount = 0;
    m_droppedItems.clear();
    m_readIssues.clear();
}

bool TDbcFile::AddMessage(const QString& AName)
{
    // The message starts with ID 0 and length 8. The name is not checked here; a bad one is
    // refused when its line is written.
    auto msg = std::make_unique<TCanMessage>(m_node.get());
    msg->SetName(AName);
    m_node->Add(std::move(msg));
    return true;
}

bool TDbcFile::AddSignal(const QString& AName, TCanMessage* AParent)
{
    if (!AParent)
        return false;
    TCanSignalPtr sig = TCanSignal::NewSignal(AParent);
    sig->SetName(AName);
    AParent->Add(std::move(sig));
    return true;
}

bool TDbcFile::AddSignalMultiplexSwitcher(const QString& AName, TCanMessage* AParent)
{
    if (!AParent)
        return false;
    TCanSignalMultiplexedPtr sig = TCanSignal::NewMultiplexedSignal(AParent);
    sig->SetName(AName);
    sig->SetIsMultiplexerSwitch(true);
    // Taken before the move, which leaves `sig` null. The message needs the plain pointer as its
    // switch reference.
    TCanSignalMultiplexed* raw = sig.get();
    AParent->Add(std::move(sig));
    AParent->SetContainsMultiplexSignals(true);
    // Replaces an earlier switch reference; a switch signal added before stays in the list with
    // its own flag.
    AParent->SetMultiplexSwitcherSignal(raw);
    return true;
}

bool TDbcFile::AddSignalMultiplexSwitcherValue(const QString& AName, TCanMessage* AParent, uint32_t AValue)
{
    if (!AParent)
        return false;
    TCanSignalMultiplexedPtr sig = TCanSignal::NewMultiplexedSignal(AParent);
    sig->SetName(AName);
    // The line then carries the mark m and the value, such as m3 for 3.
    sig->SetIsMultiplexerSwitchValue(true);
    sig->SetMultiplexerSwitchValue(static_cast<int>(AValue));
    AParent->Add(std::move(sig));
    return true;
}

bool TDbcFile::DeleteItem(TCanMessage* Msg)
{
    for (int i = m_node->Count() - 1; i >= 0; --i) {
        // Compares addresses without following `Msg`, so a message of another document gives
        // false. After true the caller's pointer is dead.
        if (m_node->Messages(i) == Msg) {
            m_node->Delete(i);
            return true;
        }
    }
    return false;
}

bool TDbcFile::DeleteItem(TCanSignal* Sig)
{
    for (int i = m_node->Count() - 1; i >= 0; --i) {
        TCanMessage* msg = m_node->Messages(i);
        for (int j = msg->Count() - 1; j >= 0; --j) {
            if (msg->Signals(j) == Sig) {
                // Goes through TCanMessage::Delete so that a switch reference to this signal is
                // cleared as well.
                msg->Delete(j);
                return true;
            }
        }
    }
    return false;
}

int TDbcFile::GetMessageCount() const
{
    return m_node->Count();
}

int TDbcFile::GetSignalCount() const
{
    // Counted anew at each call by walking the messages, so nothing has to be kept in step when
    // signals come and go.
    int n = 0;
    for (int i = 0; i < m_node->Count(); ++i)
        n += m_node->Messages(i)->Count();
    return n;
}
