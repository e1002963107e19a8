#pragma once

// The CAN database document: messages, their signals (plain and multiplexed), comments on
// messages and signals, global comments and signal value types. Read from and written to DBC
// text (qzNuvoCanDbcReader.cpp, qzNuvoCanDbcWriter.cpp) and to the "dbc_config" JSON form, and
// checked for structural faults (qzNuvoCanDbcJson.cpp).
//
// Ownership: the document owns its node, the node owns its messages, each message owns its
// signals; the document owns its comment lists and value types. Entries of the node and of a
// message keep the key (name) they were added with and are always walked by position.
//
// The model is narrow on purpose. Lines of a DBC file that it does not hold (value tables,
// attributes, signal groups, node lists, further receivers, ...) are counted while reading, so
// that a caller can warn before a save drops them (HasDroppedLines / DroppedItems).

#include "base/qzPersistent.h"
#include "base/qzTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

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

// Defaults and keywords of the DBC text.
// The node name DBC tools write where a message has no transmitter or a signal no receiver.
inline QString defaultNodeName()
{
    return QStringLiteral("Vector__XXX"); // static data: copies allocate nothing
}

} // namespace qzCanDbc

using qzCanDbc::TByteOrder;
using qzCanDbc::TSignalExtendedValueType;
using qzCanDbc::TValueType;

class TCanMessage;
class TCanNode;
class TDbcFile;

// One signal of a message.
class TCanSignal : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int StartBit READ StartBit WRITE SetStartBit)
    Q_PROPERTY(int Length READ Length WRITE SetLength)
    Q_PROPERTY(qzCanDbc::TByteOrder ByteOrder READ ByteOrder WRITE SetByteOrder)
    Q_PROPERTY(qzCanDbc::TValueType ValueType READ ValueType WRITE SetValueType)
    Q_PROPERTY(double Factor READ Factor WRITE SetFactor)
    Q_PROPERTY(double Offset READ Offset WRITE SetOffset)
    Q_PROPERTY(double Minimum READ Minimum WRITE SetMinimum)
    Q_PROPERTY(double Maximum READ Maximum WRITE SetMaximum)
    Q_PROPERTY(QString Reciever READ Reciever WRITE SetReciever)
    Q_PROPERTY(QString YUnit READ YUnit WRITE SetYUnit)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString Comment READ Comment WRITE SetComment)
    Q_PROPERTY(bool IsMultiplexed READ IsMultiplexed WRITE SetIsMultiplexed)

public:
    TCanSignal();
    explicit TCanSignal(TCanMessage* message); // not owned: the message owns the signal
    ~TCanSignal() override;

    // The signal's DBC line (without the leading blank the writer puts before it).
    virtual QString ToString() const;

    int StartBit() const { return m_startBit; }
    void SetStartBit(int v) { m_startBit = v; }
    int Length() const { return m_length; }
    void SetLength(int v) { m_length = v; }
    TByteOrder ByteOrder() const { return m_byteOrder; }
    void SetByteOrder(TByteOrder v) { m_byteOrder = v; }
    TValueType ValueType() const { return m_valueType; }
    void SetValueType(TValueType v) { m_valueType = v; }
    double Factor() const { return m_factor; }
    void SetFactor(double v) { m_factor = v; }
    double Offset() const { return m_offset; }
    void SetOffset(double v) { m_offset = v; }
    double Minimum() const { return m_minimum; }
    void SetMinimum(double v) { m_minimum = v; }
    double Maximum() const { return m_maximum; }
    void SetMaximum(double v) { m_maximum = v; }
    const QString& Reciever() const { return m_reciever; }
    void SetReciever(const QString& v) { m_reciever = v; }
    const QString& YUnit() const { return m_yUnit; }
    void SetYUnit(const QString& v) { m_yUnit = v; }
    const QString& Name() const { return m_name; }
    void SetName(const QString& v) { m_name = v; }
    const QString& Comment() const { return m_comment; }
    void SetComment(const QString& v) { m_comment = v; }
    bool IsMultiplexed() const { return m_isMultiplexed; }
    void SetIsMultiplexed(bool v) { m_isMultiplexed = v; }

    TCanMessage* CanMessage() const { return m_canMessage; }
    void SetCanMessage(TCanMessage* v) { m_canMessage = v; }

protected:
    // The part of the line after the name: " : " for a plain signal, " M : " / " m<n> : ".
    virtual QString MultiplexText() const;

private:
    int m_startBit = 0;
    int m_length = 8;
    TByteOrder m_byteOrder = TByteOrder::Motorola;
    TValueType m_valueType = TValueType::UNSIGNED;
    double m_factor = 1.0;
    double m_offset = 0.0;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
    QString m_reciever = qzCanDbc::defaultNodeName();
    QString m_yUnit;
    QString m_name;
    QString m_comment;
    bool m_isMultiplexed = false;
    TCanMessage* m_canMessage = nullptr; // not owned
};

// A multiplexer switch ("M") or a multiplexed signal ("m<n>").
class TCanSignalMultiplexed : public TCanSignal {
    Q_OBJECT
    Q_PROPERTY(bool IsMultiplexerSwitch READ IsMultiplexerSwitch WRITE SetIsMultiplexerSwitch)
    Q_PROPERTY(bool IsMultiplexerSwitchValue READ IsMultiplexerSwitchValue WRITE SetIsMultiplexerSwitchValue)
    Q_PROPERTY(int MultiplexerSwitchValue READ MultiplexerSwitchValue WRITE SetMultiplexerSwitchValue)

public:
    TCanSignalMultiplexed();
    explicit TCanSignalMultiplexed(TCanMessage* message);

    bool IsMultiplexerSwitch() const { return m_isSwitch; }
    void SetIsMultiplexerSwitch(bool v) { m_isSwitch = v; }
    bool IsMultiplexerSwitchValue() const { return m_isSwitchValue; }
    void SetIsMultiplexerSwitchValue(bool v) { m_isSwitchValue = v; }
    int MultiplexerSwitchValue() const { return m_switchValue; }
    void SetMultiplexerSwitchValue(int v) { m_switchValue = v; }

protected:
    QString MultiplexText() const override;

private:
    bool m_isSwitch = false;
    bool m_isSwitchValue = false;
    int m_switchValue = -1;
};

// One message; its entries are its signals in insertion order.
class TCanMessage : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString Transmitter READ Transmitter WRITE SetTransmitter)
    Q_PROPERTY(uint ID READ ID WRITE SetID)
    Q_PROPERTY(QString ID_Hex READ ID_Hex WRITE SetID_Hex)
    Q_PROPERTY(int Length READ Length WRITE SetLength)
    Q_PROPERTY(QString Comment READ Comment WRITE SetComment)

public:
    TCanMessage();
    explicit TCanMessage(TCanNode* node); // not owned: the node owns the message
    ~TCanMessage() override;

    // The message's DBC line.
    QString ToString() const;

    const QString& Name() const { return m_name; }
    void SetName(const QString& v) { m_name = v; }
    const QString& Transmitter() const { return m_transmitter; }
    void SetTransmitter(const QString& v) { m_transmitter = v; }
    uint32_t ID() const { return m_id; }
    // Also sets ID_Hex to the upper-case hexadecimal form.
    void SetID(uint32_t v);
    const QString& ID_Hex() const { return m_idHex; }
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

    // The signal entries.
    int Count() const { return int(m_signals.size()); }
    const QString& Strings(int index) const { return m_signals[size_t(index)].key; }
    TCanSignal* Signals(int index) const { return m_signals[size_t(index)].object.get(); }
    int Add(const QString& key, std::unique_ptr<TCanSignal> signal);
    // Frees the signal; when it is the switch, the message's switch reference is dropped first.
    void Delete(int index);
    void Clear();

private:
    friend class TDbcReader; // sizes the signal list before reading the signals
    struct Entry {
        QString key;
        std::unique_ptr<TCanSignal> object;
    };
    QString m_name;
    QString m_transmitter = qzCanDbc::defaultNodeName();
    uint32_t m_id = 0;
    QString m_idHex;
    int m_length = 8;
    QString m_comment;
    TCanNode* m_canNode = nullptr; // not owned
    bool m_containsMultiplex = false;
    TCanSignalMultiplexed* m_switch = nullptr; // not owned: one of m_signals
    std::vector<Entry> m_signals;
};

// The message list of a document.
class TCanNode : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)

public:
    TCanNode();
    ~TCanNode() override;

    const QString& Name() const { return m_name; }
    void SetName(const QString& v) { m_name = v; }

    int Count() const { return int(m_messages.size()); }
    const QString& Strings(int index) const { return m_messages[size_t(index)].key; }
    TCanMessage* Messages(int index) const { return m_messages[size_t(index)].object.get(); }
    int Add(const QString& key, std::unique_ptr<TCanMessage> message);
    void Delete(int index);
    void Clear();

    // How many messages have this identifier.
    int GetMessageIdOccurrence(int64_t MsgID) const;

private:
    struct Entry {
        QString key;
        std::unique_ptr<TCanMessage> object;
    };
    QString m_name;
    std::vector<Entry> m_messages;
};

// Base of the section items of a DBC file.
class TCanBaseClass : public TPersistent {
    Q_OBJECT
public:
    TCanBaseClass();
    ~TCanBaseClass() override;
    virtual QString AsString() const { return QString(); }

    QString ID; // the DBC keyword of the item's section
};

// One CM_ entry.
class TCanComment : public TCanBaseClass {
    Q_OBJECT
    Q_PROPERTY(QString TypeElement READ TypeElement WRITE SetTypeElement)
    Q_PROPERTY(QString Comment READ Comment WRITE SetComment)
    Q_PROPERTY(QString MsgIDOrNodeName READ MsgIDOrNodeName WRITE SetMsgIDOrNodeName)
    Q_PROPERTY(QString SignalName READ SignalName WRITE SetSignalName)

public:
    TCanComment();
    explicit TCanComment(const QString& comment);

    // The CM_ line; quotes inside the text are written as \" .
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
    Q_OBJECT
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

    // --- DBC text (reader). Both replace the document's content; errors are raised (EConvertError
    // and the like) and leave what was read before the failing line.
    // A file with a byte-order mark is read in its encoding; without one as UTF-8 when it is valid
    // UTF-8, else as Windows-1252. Sets FileName to the bare file name after a successful read.
    void LoadFromFile(const QString& AFilename);
    void LoadFromString(const QString& DbcText);

    // Whether the last read passed over content that the model does not hold and a save would
    // therefore drop (value tables, attributes, signal groups, node lists, further receivers...).
    bool HasDroppedLines() const { return m_droppedLineCount > 0; }
    int DroppedLineCount() const { return m_droppedLineCount; }
    // The kinds of dropped content, each once, in order of first appearance (mostly the DBC
    // keywords of the dropped lines, such as "VAL_" or "BA_DEF_").
    const QStringList& DroppedItems() const { return m_droppedItems; }

    // --- DBC text (writer). Writing fills empty transmitters and receivers with "Vector__XXX".
    QString ToString();
    // Writes the text and a final line break as UTF-8 without a byte-order mark, atomically
    // (the old file stays when writing fails). EFileError when the file cannot be written.
    bool SaveToFile(const QString& AFilename);

    // --- JSON form "dbc_config" (qzNuvoCanDbcJson.cpp)
    QString ToJSON() const;
    bool SaveToJSONFile(const QString& Filename) const;
    bool FromJSON(const QString& JSONStr);
    bool LoadFromJSONFile(const QString& AFilename);

    // --- Structural check with repairs; the lines go to MsgList.
    static bool CheckDbcFile(TDbcFile* DbcFile, QStringList& MsgList, bool& Changed);
    // Quick check of DBC text: yes or no; reading errors are raised.
    static bool CheckDbcFile(const QString& DbcConfig);

private:
    friend class TDbcReader;
    void ClearContent();
    void NoteDropped(const QString& item);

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
};
