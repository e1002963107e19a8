#pragma once

// The CAN database document: messages, their signals (plain and multiplexed), comments on
// messages and signals, global comments and signal value types. Read from and written to DBC
// text (qzNuvoCanDbcReader.cpp, qzNuvoCanDbcWriter.cpp) and to the "dbc_config" JSON form, and
// checked for structural faults (qzNuvoCanDbcJson.cpp).
//
// Ownership: the document owns its node, the node owns its messages, each message owns its
// signals; the document owns its comment lists and value types. Messages and signals are walked
// by position; their list entries follow their names.
//
// Messages and signals are plain objects, so that a database of a hundred thousand signals reads
// fast and takes little memory: texts that repeat (units, receivers, transmitters) share one
// copy, and a signal is one small allocation. What the property inspector edits are their
// published views (qzNuvoCanDbcProperties.h), made for the one object being shown.
//
// The model is narrow on purpose. Lines of a DBC file that it does not hold (value tables,
// attributes, signal groups, node lists, further receivers, ...) are counted while reading, so
// that a caller can warn before a save drops them (HasDroppedLines / DroppedItems); lines it
// cannot read are reported with their line numbers (ReadIssues).

#include "base/qzPersistent.h"
#include "base/qzTypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace qzCanDbc {
Q_NAMESPACE

// The byte-order digit of a DBC signal line: 0 big endian, 1 little endian.
enum class TByteOrder : int { Motorola = 0, Intel = 1 };
Q_ENUM_NS(TByteOrder)

// "+" and "-" of a DBC signal line.
enum class TValueType : int { UNSIGNED = 0, SIGNED = 1 };
Q_ENUM_NS(TValueType)

// The number of a SIG_VALTYPE_ entry: integer, 32-bit float, 64-bit float.
enum class TSignalExtendedValueType : int { evtINT = 0, evtFLOAT = 1, evtDOUBLE = 2 };
Q_ENUM_NS(TSignalExtendedValueType)

// The node name DBC tools write where a message has no transmitter or a signal no receiver.
inline QString defaultNodeName()
{
    return QStringLiteral("Vector__XXX"); // static data: copies allocate nothing
}

// The pseudo-message in which DBC tools keep signals that no message sends: this identifier
// (an extended identifier beyond the 29-bit range) and a length of 0. It is no frame on the bus,
// so the checks leave its length and its signals' positions alone.
inline constexpr uint32_t kIndependentSignalsId = 0xC0000000u;
inline QString independentSignalsName()
{
    return QStringLiteral("VECTOR__INDEPENDENT_SIG_MSG");
}

// Whether a text can stand as a name in DBC text (a message, signal or node name): a letter or
// "_", then letters, digits and "_" (ASCII only). Anything else would read back cut or not at all.
bool IsValidDbcName(QStringView name);
// Raises EConvertError (German, naming the rule) when the name is no DBC name. `what` names the
// element in the message ("Botschaft", "Signal", "Sender", "Empfänger").
void CheckDbcName(const QString& name, const QString& what);

// An immutable text in 8 bytes, shared by reference count: units, receivers, transmitters and
// comments repeat across a database or are mostly empty. Null for the empty text.
class TSharedText {
public:
    TSharedText() = default;
    explicit TSharedText(const QString& text);
    TSharedText(const TSharedText& o) noexcept
        : m_d(o.m_d)
    {
        if (m_d)
            m_d->ref.fetch_add(1, std::memory_order_relaxed);
    }
    TSharedText(TSharedText&& o) noexcept
        : m_d(o.m_d)
    {
        o.m_d = nullptr;
    }
    TSharedText& operator=(TSharedText o) noexcept
    {
        std::swap(m_d, o.m_d);
        return *this;
    }
    ~TSharedText() { release(); }

    const QString& str() const;
    bool isEmpty() const { return !m_d; }

private:
    struct Data {
        std::atomic<int> ref { 1 };
        QString text;
    };
    void release() noexcept
    {
        if (m_d && m_d->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete m_d;
    }
    Data* m_d = nullptr;
};

// A line the reader passed over or could not read: its number (1-based; 0 for the text as a
// whole) and why (German).
struct TDbcReadIssue {
    int Line = 0;
    QString Text;
    bool operator==(const TDbcReadIssue&) const = default;
};

} // namespace qzCanDbc

using qzCanDbc::TByteOrder;
using qzCanDbc::TSignalExtendedValueType;
using qzCanDbc::TValueType;

class TCanMessage;
class TCanNode;
class TCanSignal;
class TCanSignalMultiplexed;
class TDbcFile;
class TDbcReader;

namespace qzCanDbc {
// Frees a signal as what it was made (a plain or a multiplexed signal).
struct TCanSignalDeleter {
    void operator()(TCanSignal* signal) const;
};
} // namespace qzCanDbc

// A signal owned outside a message, until a message takes it (TCanMessage::Add).
using TCanSignalPtr = std::unique_ptr<TCanSignal, qzCanDbc::TCanSignalDeleter>;
using TCanSignalMultiplexedPtr = std::unique_ptr<TCanSignalMultiplexed, qzCanDbc::TCanSignalDeleter>;

// One signal of a message. Plain and multiplexed signals are one size and carry no table of
// virtual functions (a database holds a hundred thousand of them): what differs between the two
// kinds is decided by the kind a signal was made as. A signal made on the heap is owned through
// TCanSignalPtr (NewSignal / NewMultiplexedSignal), never through a plain std::unique_ptr.
class TCanSignal {
public:
    TCanSignal();
    explicit TCanSignal(TCanMessage* message); // not owned: the message owns the signal
    TCanSignal(const TCanSignal&) = delete;
    TCanSignal& operator=(const TCanSignal&) = delete;

    // A new plain signal of the message (not yet added to it).
    static TCanSignalPtr NewSignal(TCanMessage* message);
    // A new multiplexed signal (switch or multiplexed value) of the message.
    static TCanSignalMultiplexedPtr NewMultiplexedSignal(TCanMessage* message);

    // The signal's DBC line (without the leading blank the writer puts before it). Raises
    // EWriteError for a name that no DBC line can carry.
    QString ToString() const;

    int StartBit() const { return m_startBit; }
    void SetStartBit(int v) { m_startBit = v; }
    int Length() const { return m_length; }
    void SetLength(int v) { m_length = v; }
    TByteOrder ByteOrder() const { return static_cast<TByteOrder>(m_byteOrder); }
    void SetByteOrder(TByteOrder v) { m_byteOrder = static_cast<int8_t>(v); }
    TValueType ValueType() const { return static_cast<TValueType>(m_valueType); }
    void SetValueType(TValueType v) { m_valueType = static_cast<int8_t>(v); }
    double Factor() const { return m_factor; }
    void SetFactor(double v) { m_factor = v; }
    double Offset() const { return m_offset; }
    void SetOffset(double v) { m_offset = v; }
    double Minimum() const { return m_minimum; }
    void SetMinimum(double v) { m_minimum = v; }
    double Maximum() const { return m_maximum; }
    void SetMaximum(double v) { m_maximum = v; }
    QString Reciever() const { return m_reciever.str(); }
    void SetReciever(const QString& v) { m_reciever = qzCanDbc::TSharedText(v); }
    QString YUnit() const { return m_yUnit.str(); }
    void SetYUnit(const QString& v) { m_yUnit = qzCanDbc::TSharedText(v); }
    const QString& Name() const { return m_name; }
    void SetName(const QString& v) { m_name = v; }
    QString Comment() const { return m_comment.str(); }
    void SetComment(const QString& v) { m_comment = qzCanDbc::TSharedText(v); }
    bool IsMultiplexed() const { return m_isMultiplexed; }
    void SetIsMultiplexed(bool v) { m_isMultiplexed = v; }

    TCanMessage* CanMessage() const { return m_canMessage; }
    void SetCanMessage(TCanMessage* v) { m_canMessage = v; }

    // The signal as a multiplexer switch or multiplexed signal; null for a plain signal.
    TCanSignalMultiplexed* AsMultiplexed();
    const TCanSignalMultiplexed* AsMultiplexed() const;

    // The texts as they are held (the writers append them without a copy).
    const qzCanDbc::TSharedText& ShareReciever() const { return m_reciever; }
    const qzCanDbc::TSharedText& ShareYUnit() const { return m_yUnit; }
    const qzCanDbc::TSharedText& ShareComment() const { return m_comment; }

protected:
    // Freed as what it was made, through TCanSignalDeleter.
    ~TCanSignal();

private:
    friend class TDbcReader;
    friend class TCanSignalMultiplexed;
    friend struct qzCanDbc::TCanSignalDeleter;
    QString m_name;
    qzCanDbc::TSharedText m_yUnit;
    qzCanDbc::TSharedText m_reciever;
    qzCanDbc::TSharedText m_comment;
    TCanMessage* m_canMessage = nullptr; // not owned
    double m_factor = 1.0;
    double m_offset = 0.0;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
    int32_t m_startBit = 0;
    int32_t m_length = 8;
    int8_t m_byteOrder = 0; // TByteOrder
    int8_t m_valueType = 0; // TValueType
    bool m_isMultiplexed : 1 = false;
    bool m_madeMultiplexed : 1 = false; // made as a TCanSignalMultiplexed
    bool m_inNodeMemory : 1 = false; // made in the memory of its node (TCanNode::SignalMemory)
    // Of TCanSignalMultiplexed, kept here so that both kinds are one size.
    bool m_isSwitch : 1 = false;
    bool m_isSwitchValue : 1 = false;
    int32_t m_switchValue = -1;
};

// A multiplexer switch ("M") or a multiplexed signal ("m<n>").
class TCanSignalMultiplexed : public TCanSignal {
public:
    TCanSignalMultiplexed();
    explicit TCanSignalMultiplexed(TCanMessage* message);
    ~TCanSignalMultiplexed() = default;

    bool IsMultiplexerSwitch() const { return m_isSwitch; }
    void SetIsMultiplexerSwitch(bool v) { m_isSwitch = v; }
    bool IsMultiplexerSwitchValue() const { return m_isSwitchValue; }
    void SetIsMultiplexerSwitchValue(bool v) { m_isSwitchValue = v; }
    int MultiplexerSwitchValue() const { return m_switchValue; }
    void SetMultiplexerSwitchValue(int v) { m_switchValue = v; }
};

// One message; its entries are its signals in insertion order.
class TCanMessage {
public:
    TCanMessage();
    explicit TCanMessage(TCanNode* node); // not owned: the node owns the message
    ~TCanMessage();
    TCanMessage(const TCanMessage&) = delete;
    TCanMessage& operator=(const TCanMessage&) = delete;

    // The message's DBC line. Raises EWriteError for a name that no DBC line can carry.
    QString ToString() const;

    const QString& Name() const { return m_name; }
    void SetName(const QString& v) { m_name = v; }
    QString Transmitter() const { return m_transmitter.str(); }
    void SetTransmitter(const QString& v) { m_transmitter = qzCanDbc::TSharedText(v); }
    uint32_t ID() const { return m_id; }
    // Also sets ID_Hex to the upper-case hexadecimal form.
    void SetID(uint32_t v);
    // Empty until ID or ID_Hex is set.
    QString ID_Hex() const;
    // Keeps the text as given and sets ID from it; EConvertError (ID unchanged) when the text
    // is no hexadecimal number of at most eight digits.
    void SetID_Hex(const QString& v);
    int Length() const { return m_length; }
    void SetLength(int v) { m_length = v; }
    const QString& Comment() const { return m_comment; }
    void SetComment(const QString& v) { m_comment = v; }

    TCanNode* CanNode() const { return m_canNode; }
    void SetCanNode(TCanNode* v) { m_canNode = v; }
    bool ContainsMultiplexSignals() const { return m_containsMultiplex; }
    void SetContainsMultiplexSignals(bool v) { m_containsMultiplex = v; }
    // One of this message's own signals, or null.
    TCanSignalMultiplexed* MultiplexSwitcherSignal() const { return m_switch; }
    void SetMultiplexSwitcherSignal(TCanSignalMultiplexed* v) { m_switch = v; }

    // Empty: no name, ID 0 and length 0. Empty messages are skipped by the writers.
    bool IsEmpty() const { return m_name.isEmpty() && m_id == 0 && m_length == 0; }
    // The pseudo-message of unassigned signals (see kIndependentSignalsId).
    bool IsIndependentSignals() const { return m_id == qzCanDbc::kIndependentSignalsId; }

    // The signal entries.
    int Count() const { return int(m_signals.size()); }
    TCanSignal* Signals(int index) const { return m_signals[size_t(index)].get(); }
    // The entry's name (the signal's name).
    const QString& Strings(int index) const { return m_signals[size_t(index)]->Name(); }
    int Add(TCanSignalPtr signal);
    // Frees the signal; when it is the switch, the message's switch reference is dropped first.
    void Delete(int index);
    void Clear();

    const qzCanDbc::TSharedText& ShareTransmitter() const { return m_transmitter; }

private:
    friend class TDbcReader;
    enum class HexText : uint8_t { None, FromId, AsGiven };
    QString m_name;
    QString m_comment; // messages are mostly commented
    qzCanDbc::TSharedText m_transmitter;
    qzCanDbc::TSharedText m_idHexGiven; // the text of SetID_Hex
    uint32_t m_id = 0;
    int32_t m_length = 8;
    HexText m_hexText = HexText::None;
    bool m_containsMultiplex = false;
    TCanNode* m_canNode = nullptr; // not owned
    TCanSignalMultiplexed* m_switch = nullptr; // not owned: one of m_signals
    std::vector<TCanSignalPtr> m_signals;
};

// The message list of a document. Also holds the memory in which the reader makes the signals of
// its messages, in large blocks: a database of a hundred thousand signals then takes a few hundred
// allocations instead of one per signal. Such a signal is destroyed with its message as usual; its
// memory goes with the node.
class TCanNode : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)

public:
    TCanNode();
    ~TCanNode() override;

    const QString& Name() const { return m_name; }
    void SetName(const QString& v) { m_name = v; }

    int Count() const { return int(m_messages.size()); }
    TCanMessage* Messages(int index) const { return m_messages[size_t(index)].get(); }
    // The entry's name (the message's name).
    const QString& Strings(int index) const { return m_messages[size_t(index)]->Name(); }
    int Add(std::unique_ptr<TCanMessage> message);
    void Delete(int index);
    void Clear();

    // How many messages have this identifier.
    int GetMessageIdOccurrence(int64_t MsgID) const;

private:
    friend class TDbcReader;
    class SignalMemory {
    public:
        void* allocate(size_t size);
        void clear();

    private:
        std::vector<std::unique_ptr<std::byte[]>> m_blocks;
        size_t m_used = 0;
        size_t m_size = 0;
    };
    QString m_name;
    SignalMemory m_signalMemory; // outlives the messages (declared before them)
    std::vector<std::unique_ptr<TCanMessage>> m_messages;
};

// Base of the section items of a DBC file.
class TCanBaseClass {
    Q_GADGET
public:
    TCanBaseClass();
    virtual ~TCanBaseClass();
    TCanBaseClass(const TCanBaseClass&) = delete;
    TCanBaseClass& operator=(const TCanBaseClass&) = delete;
    virtual QString AsString() const { return QString(); }

    QString ID; // the DBC keyword of the item's section
};

// One CM_ entry.
class TCanComment : public TCanBaseClass {
    Q_GADGET
    Q_PROPERTY(QString TypeElement READ TypeElement WRITE SetTypeElement)
    Q_PROPERTY(QString Comment READ Comment WRITE SetComment)
    Q_PROPERTY(QString MsgIDOrNodeName READ MsgIDOrNodeName WRITE SetMsgIDOrNodeName)
    Q_PROPERTY(QString SignalName READ SignalName WRITE SetSignalName)

public:
    TCanComment();
    explicit TCanComment(const QString& comment);

    // The CM_ line; "\" and quotes inside the text are written as \\ and \" .
    QString AsString() const override;

    const QString& TypeElement() const { return m_typeElement; }
    void SetTypeElement(const QString& v) { m_typeElement = v; }
    const QString& Comment() const { return m_comment; }
    void SetComment(const QString& v) { m_comment = v; }
    const QString& MsgIDOrNodeName() const { return m_msgIdOrNodeName; }
    void SetMsgIDOrNodeName(const QString& v) { m_msgIdOrNodeName = v; }
    const QString& SignalName() const { return m_signalName; }
    void SetSignalName(const QString& v) { m_signalName = v; }

private:
    QString m_typeElement;
    QString m_comment;
    QString m_msgIdOrNodeName;
    QString m_signalName;
};

// One SIG_VALTYPE_ entry.
class TCanSignalValueType : public TCanBaseClass {
    Q_GADGET
    Q_PROPERTY(QString SignalName READ SignalName WRITE SetSignalName)
    Q_PROPERTY(uint MsgID READ MsgID WRITE SetMsgID)
    Q_PROPERTY(qzCanDbc::TSignalExtendedValueType DataType READ DataType WRITE SetDataType)

public:
    TCanSignalValueType();

    QString AsString() const override;

    const QString& SignalName() const { return m_signalName; }
    void SetSignalName(const QString& v) { m_signalName = v; }
    uint32_t MsgID() const { return m_msgId; }
    void SetMsgID(uint32_t v) { m_msgId = v; }
    TSignalExtendedValueType DataType() const { return m_dataType; }
    void SetDataType(TSignalExtendedValueType v) { m_dataType = v; }

private:
    QString m_signalName;
    uint32_t m_msgId = 0;
    TSignalExtendedValueType m_dataType = TSignalExtendedValueType::evtINT;
};

// The document.
class TDbcFile : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TCanNode* CanNode READ CanNode)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Author READ Author WRITE SetAuthor)
    Q_PROPERTY(qz::DateTimeValue ModifiedUtc READ ModifiedUtcValue WRITE SetModifiedUtcValue)
    Q_PROPERTY(float ConfigVersion READ ConfigVersion WRITE SetConfigVersion)

public:
    TDbcFile();
    ~TDbcFile() override;

    TCanNode* CanNode() const { return m_node.get(); }
    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& v) { m_fileName = v; }
    const QString& Author() const { return m_author; }
    void SetAuthor(const QString& v) { m_author = v; }
    TDateTime ModifiedUtc() const { return m_modifiedUtc; }
    void SetModifiedUtc(TDateTime v) { m_modifiedUtc = v; }
    qz::DateTimeValue ModifiedUtcValue() const { return m_modifiedUtc; }
    void SetModifiedUtcValue(qz::DateTimeValue v) { m_modifiedUtc = v; }
    float ConfigVersion() const { return m_configVersion; }
    void SetConfigVersion(float v) { m_configVersion = v; }

    // Comments on the whole database.
    std::vector<std::unique_ptr<TCanComment>>& GlobalComments() { return m_globalComments; }
    const std::vector<std::unique_ptr<TCanComment>>& GlobalComments() const { return m_globalComments; }
    // Working list of message and signal comments (filled by reading, rebuilt by writing).
    std::vector<std::unique_ptr<TCanComment>>& ElementComments() { return m_elementComments; }
    const std::vector<std::unique_ptr<TCanComment>>& ElementComments() const { return m_elementComments; }
    // SIG_VALTYPE_ entries in reading order.
    std::vector<std::unique_ptr<TCanSignalValueType>>& ValueTypes() { return m_valueTypes; }
    const std::vector<std::unique_ptr<TCanSignalValueType>>& ValueTypes() const { return m_valueTypes; }

    // --- Editing
    bool AddMessage(const QString& AName);
    bool AddSignal(const QString& AName, TCanMessage* AParent);
    bool AddSignalMultiplexSwitcher(const QString& AName, TCanMessage* AParent);
    bool AddSignalMultiplexSwitcherValue(const QString& AName, TCanMessage* AParent, uint32_t AValue);
    // Removes and frees the message (searched from the last entry); true when found.
    bool DeleteItem(TCanMessage* Msg);
    // Removes and frees the signal (searched from the last message and signal); true when found.
    // Deleting a message's switch signal clears the message's MultiplexSwitcherSignal.
    bool DeleteItem(TCanSignal* Sig);
    int GetMessageCount() const;
    int GetSignalCount() const;

    // --- DBC text (reader). Both replace the document's content. Lines that cannot be read are
    // left out and listed in ReadIssues; what the model cannot hold is raised (EReadError,
    // EConvertError, naming the file, the line and the element) and leaves what was read before
    // the failing line. A file with a byte-order mark is read in its encoding; without one as
    // UTF-8 when it is valid UTF-8, else as Windows-1252; a file that is no text is refused.
    // Sets FileName to the bare file name after a successful read.
    void LoadFromFile(const QString& AFilename);
    void LoadFromString(const QString& DbcText);
    // The bytes of a DBC file, decoded as LoadFromFile does; `source` names them in errors.
    // FileName is not changed.
    void LoadFromData(QByteArrayView data, const QString& source = QString());

    // Whether the last read passed over content that the model does not hold and a save would
    // therefore drop (value tables, attributes, signal groups, node lists, further receivers...).
    bool HasDroppedLines() const { return m_droppedLineCount > 0; }
    int DroppedLineCount() const { return m_droppedLineCount; }
    // The kinds of dropped content, each once, in order of first appearance (mostly the DBC
    // keywords of the dropped lines, such as "VAL_" or "BA_DEF_").
    const QStringList& DroppedItems() const { return m_droppedItems; }
    // The lines of the last read that could not be read (and what was left out with them), in
    // line order.
    const QList<qzCanDbc::TDbcReadIssue>& ReadIssues() const { return m_readIssues; }

    // --- DBC text (writer). Writing fills empty transmitters and receivers with "Vector__XXX".
    // Raises EWriteError (naming the element) for a name that no DBC line can carry.
    QString ToString();
    // Writes the text and a final line break as UTF-8 without a byte-order mark, atomically
    // (the old file stays when writing fails). True when written; EFileError when the file cannot
    // be written, EWriteError for a name that no DBC line can carry.
    [[nodiscard]] bool SaveToFile(const QString& AFilename);

    // --- JSON form "dbc_config" (qzNuvoCanDbcJson.cpp)
    QString ToJSON() const;
    // True when written; EFileError when the file cannot be written.
    [[nodiscard]] bool SaveToJSONFile(const QString& Filename) const;
    // True when read; errors are raised.
    [[nodiscard]] bool FromJSON(const QString& JSONStr);
    // False when the file does not exist; reading errors are raised.
    [[nodiscard]] bool LoadFromJSONFile(const QString& AFilename);

    // --- Structural check with repairs; the lines go to MsgList.
    static bool CheckDbcFile(TDbcFile* DbcFile, QStringList& MsgList, bool& Changed);
    // Quick check of DBC text: yes or no (no for a text with a line the read passes over); reading
    // errors are raised.
    static bool CheckDbcFile(const QString& DbcConfig);

private:
    friend class TDbcReader;
    void ClearContent();

    std::unique_ptr<TCanNode> m_node;
    QString m_fileName;
    QString m_author;
    TDateTime m_modifiedUtc = 0;
    float m_configVersion = 0;
    std::vector<std::unique_ptr<TCanComment>> m_globalComments;
    std::vector<std::unique_ptr<TCanComment>> m_elementComments;
    std::vector<std::unique_ptr<TCanSignalValueType>> m_valueTypes;
    int m_droppedLineCount = 0;
    QStringList m_droppedItems;
    QList<qzCanDbc::TDbcReadIssue> m_readIssues;
};
