// The DDC calls: handle table, argument checks and the dispatch to the file objects, the segment
// writer and the segment reader. No exception leaves a call: memory exhaustion gives
// DDC_OutOfMemory, anything else unexpected DDC_UnexpectedError.

#include "platform/tdm/qzDdc.h"
#include "platform/tdm/qzTdmsObjects.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace qztdm {

// Marks a text for the translation catalogue; the caller translates it where it is shown.
constexpr const char* N_(const char* germanText)
{
    return germanText;
}

// --- properties ---------------------------------------------------------------------------------

Property* PropertyList::find(std::string_view name)
{
    // Names are compared exactly, so "Unit" and "unit" are two properties.
    for (Property& p : m_items) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

const Property* PropertyList::find(std::string_view name) const
{
    // The cast saves a second copy of the loop; the other overload changes nothing, and the
    // pointer becomes const again on return.
    return const_cast<PropertyList*>(this)->find(name);
}

// Adds a new property and marks it dirty. An existing name is refused rather than overwritten;
// changing a value is the task of set.
int PropertyList::create(std::string_view name, DDCValue value)
{
    if (find(name))
        return DDC_InvalidArgument;
    m_items.push_back({ std::string(name), std::move(value), true });
    return DDC_NoError;
}

int PropertyList::set(std::string_view name, DDCValue value)
{
    Property* p = find(name);
    if (!p)
        return DDC_PropertyDoesNotExist;
    // The type of a property is fixed when it is created: a property holding a 32-bit integer
    // cannot be set to a double, and the old value stays.
    if (p->value.index() != value.index())
        return DDC_PropertyDataTypeMismatch;
    p->value = std::move(value);
    p->dirty = true;
    return DDC_NoError;
}

// Unlike create and set, this overwrites a value of any type and raises no dirty mark. An existing
// property keeps the mark it had, a new one starts clean.
void PropertyList::put(std::string_view name, DDCValue value)
{
    if (Property* p = find(name)) {
        p->value = std::move(value);
        return;
    }
    m_items.push_back({ std::string(name), std::move(value), false });
}

// Becomes true through create or set and false again through clearDirty; put does not affect it.
bool PropertyList::anyDirty() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](const Property& p) { return p.dirty; });
}

void PropertyList::clearDirty()
{
    for (Property& p : m_items)
        p.dirty = false;
}

namespace {

// --- handles ------------------------------------------------------------------------------------

enum class Kind { File, Group, Channel };

// One row of the handle table. kind says what object points to, and the casts in withFile,
// withGroup and withChannel depend on that. object itself owns nothing; it stays valid because
// file is held beside it.
struct Entry {
    Kind kind;
    std::shared_ptr<File> file; // keeps the file alive while a call works on it
    void* object; // the File, Group or Channel
};

// The table that turns the numbers given to callers into objects. The files, groups and channels
// share one number range, so a number identifies one object whatever its kind. The mutex covers
// the table alone and is released before a call works on the object it found.
class Handles {
public:
    static Handles& instance()
    {
        // Built at the first use, which C++ makes thread-safe for a local static.
        static Handles h;
        return h;
    }

    uint32_t add(Kind kind, const std::shared_ptr<File>& file, void* object)
    {
        std::lock_guard lock(m_mutex);
        do {
            // The counter keeps moving forward, so the number of a closed object is not handed out
            // again until the 32 bits wrap. 0 is skipped because the calls store it as "no
            // handle", and after a wrap numbers still in use are skipped as well.
            ++m_next;
        } while (m_next == 0 || m_entries.count(m_next));
        m_entries.emplace(m_next, Entry { kind, file, object });
        return m_next;
    }

    // Copies the entry while the lock is held, so the caller has its own reference to the file
    // once the lock is gone. A handle of the wrong kind is treated like an unknown one, and out
    // stays untouched.
    bool find(uint32_t handle, Kind kind, Entry* out)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(handle);
        if (it == m_entries.end() || it->second.kind != kind)
            return false;
        *out = it->second;
        return true;
    }

    // Forgets the file's handle and those of its groups and channels; returns the file.
    std::shared_ptr<File> remove(uint32_t fileHandle)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(fileHandle);
        if (it == m_entries.end() || it->second.kind != Kind::File)
            return nullptr;
        // Taken before the erase, because that entry may hold the last reference and the loop
        // below still walks the file's groups.
        std::shared_ptr<File> f = it->second.file;
        m_entries.erase(it);
        for (const auto& g : f->groups) {
            m_entries.erase(g->handle);
            for (const auto& c : g->channels)
                m_entries.erase(c->handle);
        }
        return f;
    }

private:
    std::mutex m_mutex;
    uint32_t m_next = 0;
    std::unordered_map<uint32_t, Entry> m_entries;
};

// Runs the body of a call and turns what it throws into a return code. There is no rollback: what
// the body changed before the exception stays changed.
template <typename Fn> int guard(Fn fn)
{
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        return DDC_OutOfMemory;
    } catch (...) {
        return DDC_UnexpectedError;
    }
}

// Finds the file, then runs fn on it. The local entry keeps the file alive until fn returns, even
// if another thread closes the handle in between. The cast is valid because find has compared the
// kind.
template <typename Fn> int withFile(DDCFileHandle h, Fn fn)
{
    Entry e;
    if (!Handles::instance().find(h, Kind::File, &e))
        return DDC_InvalidFileHandle;
    return guard([&] { return fn(*static_cast<File*>(e.object)); });
}

// Works like withFile, but with an error code of its own, so a caller who passes a file or channel
// handle learns which kind was expected.
template <typename Fn> int withGroup(DDCChannelGroupHandle h, Fn fn)
{
    Entry e;
    if (!Handles::instance().find(h, Kind::Group, &e))
        return DDC_InvalidChannelGroupHandle;
    return guard([&] { return fn(*static_cast<Group*>(e.object)); });
}

// The entry holds the whole file and not just the channel, so the way from the channel through its
// group to the file stays valid during fn.
template <typename Fn> int withChannel(DDCChannelHandle h, Fn fn)
{
    Entry e;
    if (!Handles::instance().find(h, Kind::Channel, &e))
        return DDC_InvalidChannelHandle;
    return guard([&] { return fn(*static_cast<Channel*>(e.object)); });
}

// Changes are allowed between creation and a successful save. A file opened for reading fails the
// first test, a saved one the second.
bool writable(const File& f)
{
    return f.writing && !f.saved;
}

// A null text counts as an empty one, so optional arguments can be left out.
std::string text(const char* s)
{
    return s ? std::string(s) : std::string();
}

bool sameIgnoringCase(const char* a, const char* b)
{
    return QString::fromUtf8(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// "TDMS" (one binary file) and "TDM" (an XML header with a binary data file beside it).
int checkFileType(const char* fileType)
{
    if (!fileType)
        return DDC_InvalidArgument;
    if (sameIgnoringCase(fileType, "TDMS") || sameIgnoringCase(fileType, "TDM"))
        return DDC_NoError;
    return DDC_InvalidArgument;
}

// The conversion is done just for its return code and its result is dropped. Testing here rejects
// a bad time when the property is given, before it is stored. Values of other types pass.
int checkTime(const DDCValue& v)
{
    if (const auto* t = std::get_if<DDCTimestamp>(&v)) {
        TdmsTime check;
        return timeFromComponents(*t, &check);
    }
    return DDC_NoError;
}

// --- the property calls of the three kinds of objects, in one place ------------------------------

// The properties of an object; `name` is the implicit "name" of a group or channel (null for the
// file, whose name is an ordinary property).
struct Target {
    File* file;
    PropertyList* props;
    const std::string* name;
};

// The three overloads let the property calls below exist once for files, groups and channels. The
// file passes no name, so its "name" is looked up in the list like any other property.
Target targetOf(File& f)
{
    return { &f, &f.props, nullptr };
}
Target targetOf(Group& g)
{
    return { g.file, &g.props, &g.name };
}
Target targetOf(Channel& c)
{
    // A channel has no direct pointer to its file and reaches it through its group.
    return { c.group->file, &c.props, &c.name };
}

// The property must not be null, because strcmp reads it; the callers test that first. The
// comparison is exact, so "Name" is an ordinary property even on a channel.
bool isImplicitName(const Target& t, const char* property)
{
    return t.name && std::strcmp(property, "name") == 0;
}

// The order of the tests decides the code returned: on a file that cannot be written even an
// invalid time is answered with the read-only code. Nothing is stored until each test has passed.
int createProperty(Target t, const char* property, const DDCValue& value)
{
    if (!property || !*property)
        return DDC_InvalidArgument;
    if (!writable(*t.file))
        return DDC_CannotWriteToReadOnlyFile;
    // A stored "name" beside the implicit one would be listed and counted twice.
    if (isImplicitName(t, property))
        return DDC_InvalidArgument;
    if (int rc = checkTime(value); rc != DDC_NoError)
        return rc;
    return t.props->create(property, value);
}

// Changes an existing property only: an unknown name or a value of another type is refused by
// PropertyList::set. Groups and channels cannot be renamed this way.
int setProperty(Target t, const char* property, const DDCValue& value)
{
    if (!property)
        return DDC_InvalidArgument;
    if (!writable(*t.file))
        return DDC_CannotWriteToReadOnlyFile;
    if (isImplicitName(t, property))
        return DDC_InvalidArgument;
    if (int rc = checkTime(value); rc != DDC_NoError)
        return rc;
    return t.props->set(property, value);
}

// Has no test for writing, so properties can be read back while a file is still being written. On
// failure value is left as it was.
int getProperty(Target t, const char* property, DDCValue* value)
{
    if (!property || !value)
        return DDC_InvalidArgument;
    if (isImplicitName(t, property)) {
        *value = *t.name;
        return DDC_NoError;
    }
    const Property* p = t.props->find(property);
    if (!p)
        return DDC_PropertyDoesNotExist;
    *value = p->value;
    return DDC_NoError;
}

int getPropertyType(Target t, const char* property, DDCDataType* type)
{
    if (!type)
        return DDC_InvalidArgument;
    // Going through getProperty gives the implicit name a type as well, DDC_String, and keeps the
    // error codes the same as for reading the value.
    DDCValue v;
    if (int rc = getProperty(t, property, &v); rc != DDC_NoError)
        return rc;
    *type = DDC_ValueType(v);
    return DDC_NoError;
}

// A missing property is not an error here: the call succeeds and exists becomes 0.
int propertyExists(Target t, const char* property, int* exists)
{
    if (!property || !exists)
        return DDC_InvalidArgument;
    *exists = isImplicitName(t, property) || t.props->find(property) ? 1 : 0;
    return DDC_NoError;
}

// Counts the implicit name too, so the number agrees with propertyNames: a group with two stored
// properties reports 3.
int propertyCount(Target t, size_t* count)
{
    if (!count)
        return DDC_InvalidArgument;
    *count = t.props->items().size() + (t.name ? 1 : 0);
    return DDC_NoError;
}

int propertyNames(Target t, std::vector<std::string>& names)
{
    // Cleared first, so names from an earlier call do not mix with the new ones. The implicit name
    // comes first, then the stored ones in list order.
    names.clear();
    if (t.name)
        names.emplace_back("name");
    for (const Property& p : t.props->items())
        names.push_back(p.name);
    return DDC_NoError;
}

// Shared by the append calls of all value types. The type must equal the channel's exactly, as
// nothing is converted: 16-bit integers for a double channel are refused.
template <typename T> int appendValues(DDCChannelHandle channel, DDCDataType type, const T* values, size_t count)
{
    return withChannel(channel, [&](Channel& c) {
        File& f = *c.group->file;
        if (!writable(f))
            return int(DDC_CannotWriteToReadOnlyFile);
        if (c.type != type)
            return int(DDC_ChannelDataTypeMismatch);
        // A null pointer is accepted together with a count of 0.
        if (count > 0 && !values)
            return int(DDC_InvalidArgument);
        // The two formats store values differently: TDM puts them into the data file beside the
        // header, TDMS adds them as a segment to the one file.
        if (f.tdm)
            return writeTdmValues(f, c, values, count);
        return writeValuesSegment(f, c, values, count);
    });
}

// Setting is appending to a channel that has no values yet. The first lookup tests just that, then
// appendValues looks the handle up again and makes the remaining checks. A channel with values
// gets the "replace" code even if its file was opened for reading.
template <typename T> int setValues(DDCChannelHandle channel, DDCDataType type, const T* values, size_t count)
{
    const int rc = withChannel(channel, [&](Channel& c) {
        // Values already in the file cannot be replaced.
        return c.count > 0 ? int(DDC_ReplaceNotSupportedForSavedTDMSData) : int(DDC_NoError);
    });
    return rc != DDC_NoError ? rc : appendValues(channel, type, values, count);
}

// The type named by "as" is that of the caller's buffer. It is not compared with the channel's
// type here; readNumeric receives both and its code is returned.
template <typename T> int getValues(DDCChannelHandle channel, uint64_t first, size_t count, T* values, DDCDataType as)
{
    return withChannel(channel, [&](Channel& c) {
        File& f = *c.group->file;
        if (f.writing)
            return int(DDC_NotImplemented); // values being written are not read back
        if (count > 0 && !values)
            return int(DDC_InvalidArgument);
        return readNumeric(f, c, first, count, as, values);
    });
}

// Hands out the handles of a file that was read.
int registerRead(const std::shared_ptr<File>& f, DDCFileHandle* file)
{
    // inFile is set on the file, its groups and its channels alike, since they come from existing
    // content. The entries share one reference count, so the file lives at least until the last of
    // its handles is removed.
    f->inFile = true;
    f->handle = Handles::instance().add(Kind::File, f, f.get());
    for (auto& g : f->groups) {
        g->inFile = true;
        g->handle = Handles::instance().add(Kind::Group, f, g.get());
        for (auto& c : g->channels) {
            c->inFile = true;
            c->handle = Handles::instance().add(Kind::Channel, f, c.get());
        }
    }
    *file = f->handle;
    return DDC_NoError;
}

// The file object takes over the device before reading. If the structure cannot be read, both are
// destroyed on return and no handle has been given out.
int openFrom(std::unique_ptr<QIODevice> device, DDCFileHandle* file)
{
    auto f = std::make_shared<File>();
    f->in = std::move(device);
    if (int rc = readStructure(*f); rc != DDC_NoError)
        return rc;
    return registerRead(f, file);
}

// Takes a path instead of a device, because a TDM file consists of a header and a separate data
// file.
int openTdm(const QString& path, DDCFileHandle* file)
{
    auto f = std::make_shared<File>();
    if (int rc = openTdmFile(*f, path); rc != DDC_NoError)
        return rc;
    return registerRead(f, file);
}

} // namespace

// Opens a TDM file whose two parts the caller supplies. data may be null, in which case it is
// handed on as null; a device that is not open yet is opened for reading.
int openTdmDevice(const QByteArray& header, std::unique_ptr<QIODevice> data, DDCFileHandle* file)
{
    if (!file)
        return DDC_InvalidArgument;
    *file = 0;
    if (data && !data->isOpen() && !data->open(QIODevice::ReadOnly))
        return DDC_StorageCouldNotBeOpened;
    return guard([&] {
        auto f = std::make_shared<File>();
        if (int rc = readTdmHeader(*f, header, std::move(data)); rc != DDC_NoError)
            return rc;
        return registerRead(f, file);
    });
}

// Takes ownership of the device in any case, so it is destroyed when the call fails. A device that
// is already open is used as it is.
int openDevice(std::unique_ptr<QIODevice> device, DDCFileHandle* file)
{
    if (!device || !file)
        return DDC_InvalidArgument;
    *file = 0;
    if (!device->isOpen() && !device->open(QIODevice::ReadOnly))
        return DDC_StorageCouldNotBeOpened;
    return guard([&] { return openFrom(std::move(device), file); });
}

} // namespace qztdm

using namespace qztdm;

DDCDataType DDC_ValueType(const DDCValue& value)
{
    // The order must follow the alternatives of DDCValue, since index() picks the entry: index 4
    // gives DDC_Double. A new or moved alternative needs the same change here.
    static constexpr DDCDataType types[]
        = { DDC_UInt8, DDC_Int16, DDC_Int32, DDC_Float, DDC_Double, DDC_String, DDC_Timestamp };
    return types[value.index()];
}

// --- files --------------------------------------------------------------------------------------

namespace {

// Serves both create calls; replace only decides whether files already present are an error. The
// file handle is set to 0 before the other tests, so a failed call leaves no stale number with the
// caller.
int createFile(const char* filePath, const char* fileType, const char* name, const char* description, const char* title,
    const char* author, DDCFileHandle* file, bool replace)
{
    if (!file)
        return DDC_InvalidArgument;
    *file = 0;
    if (!filePath || !*filePath)
        return DDC_InvalidArgument;
    if (int rc = checkFileType(fileType); rc != DDC_NoError)
        return rc;
    return guard([&] {
        const QString path = QString::fromUtf8(filePath);
        if (!replace && QFileInfo::exists(path))
            return int(DDC_FileAlreadyExists);
        auto f = std::make_shared<File>();
        f->writing = true;
        if (isTdmFileType(QString::fromUtf8(fileType))) {
            // A TDM file also needs its data file's place to be free; testing the header path
            // alone could overwrite the values of another file.
            if (!replace && QFileInfo::exists(tdmDataFilePath(path)))
                return int(DDC_FileAlreadyExists);
            if (int rc = openTdmOutputs(*f, path); rc != DDC_NoError)
                return rc;
        } else {
            // QSaveFile writes to a temporary file and replaces the target at commit. A file being
            // replaced therefore keeps its content until the save succeeds.
            f->out = std::make_unique<QSaveFile>(path);
            if (!f->out->open(QIODevice::WriteOnly))
                return int(DDC_StorageCouldNotBeOpened);
        }
        // The list is still empty, so these cannot clash. They are created even for null
        // arguments, as empty texts, which makes a later DDC_SetFilePropertyV on them possible.
        f->props.create("name", text(name));
        f->props.create("description", text(description));
        f->props.create("title", text(title));
        f->props.create("author", text(author));
        // Registered last, so the error returns above have no handle to take back.
        f->handle = Handles::instance().add(Kind::File, f, f.get());
        *file = f->handle;
        return int(DDC_NoError);
    });
}

} // namespace

int DDC_CreateFile(const char* filePath, const char* fileType, const char* name, const char* description,
    const char* title, const char* author, DDCFileHandle* file)
{
    return createFile(filePath, fileType, name, description, title, author, file, false);
}

int DDC_CreateFileReplacing(const char* filePath, const char* fileType, const char* name, const char* description,
    const char* title, const char* author, DDCFileHandle* file)
{
    return createFile(filePath, fileType, name, description, title, author, file, true);
}

// Opens for reading whatever readOnly says; a file opened here is not meant to be changed and
// saved again.
int DDC_OpenFileEx(const char* filePath, const char* fileType, int readOnly, DDCFileHandle* file)
{
    (void)readOnly;
    if (!file)
        return DDC_InvalidArgument;
    *file = 0;
    if (!filePath || !*filePath)
        return DDC_InvalidArgument;
    if (int rc = checkFileType(fileType); rc != DDC_NoError)
        return rc;
    return guard([&] {
        const QString path = QString::fromUtf8(filePath);
        // A folder is answered like a missing file, because isFile is false for both.
        if (!QFileInfo(path).isFile())
            return int(DDC_FileDoesNotExist);
        if (isTdmFileType(QString::fromUtf8(fileType)))
            return openTdm(path, file);
        auto dev = std::make_unique<QFile>(path);
        if (!dev->open(QIODevice::ReadOnly))
            return int(DDC_StorageCouldNotBeOpened);
        return openFrom(std::move(dev), file);
    });
}

// Finishes writing, but leaves the handles valid for reading properties; DDC_CloseFile is still
// needed. A second save is accepted and does nothing.
int DDC_SaveFile(DDCFileHandle file)
{
    return withFile(file, [](File& f) {
        if (!f.writing)
            return int(DDC_CannotWriteToReadOnlyFile);
        if (f.saved)
            return int(DDC_NoError);
        if (f.tdm) {
            if (int rc = saveTdm(f); rc != DDC_NoError)
                return rc;
            // Set after success only. From here on writable refuses changes, and closing no longer
            // discards the output.
            f.saved = true;
            return int(DDC_NoError);
        }
        // Has to come before the commit, since nothing can be written to the file after it.
        if (int rc = writeRemainingMetadata(f); rc != DDC_NoError)
            return rc;
        // Cleared so that a number left by some earlier call is not noted as the cause of this
        // failure.
        errno = 0;
        if (!f.out->commit()) {
            qztdm::noteWriteFailure(f, errno);
            return int(DDC_CouldNotSaveFile);
        }
        f.saved = true;
        return int(DDC_NoError);
    });
}

// The handles go first, so no new call can reach the file while it is being closed. Handles of its
// groups and channels become invalid with it, and a second close gives DDC_InvalidFileHandle.
int DDC_CloseFile(DDCFileHandle file)
{
    std::shared_ptr<File> f = Handles::instance().remove(file);
    if (!f)
        return DDC_InvalidFileHandle;
    return guard([&] {
        // An unsaved file leaves nothing behind.
        if (f->out && !f->saved)
            f->out->cancelWriting();
        // dataOut is treated separately because either output may be absent. Both are dropped when
        // the save did not succeed, so a header is not left without its data.
        if (f->dataOut && !f->saved)
            f->dataOut->cancelWriting();
        // Releases the devices now instead of when the last reference to the file goes.
        f->out.reset();
        f->dataOut.reset();
        f->in.reset();
        return int(DDC_NoError);
    });
}

// --- groups and channels ------------------------------------------------------------------------

int DDC_AddChannelGroup(DDCFileHandle file, const char* name, const char* description, DDCChannelGroupHandle* group)
{
    // A null output is refused before the file handle is looked at, so it is reported even when
    // the handle is invalid too.
    if (!group)
        return DDC_InvalidArgument;
    *group = 0;
    return withFile(file, [&](File& f) {
        if (!writable(f))
            return int(DDC_CannotWriteToReadOnlyFile);
        if (!name || !*name)
            return int(DDC_InvalidArgument);
        // Names are compared exactly, so "A" and "a" can be two groups of one file.
        for (const auto& g : f.groups) {
            if (g->name == name)
                return int(DDC_DuplicateChannelName);
        }
        auto g = std::make_unique<Group>();
        g->file = &f;
        g->name = name;
        g->props.create("description", text(description));
        // Taken before the move, which leaves g empty. The reference stays valid while the list
        // grows, because the list holds pointers and the group itself does not move.
        Group& ref = *g;
        f.groups.push_back(std::move(g));
        // The handle table keeps the file alive through its own entry.
        Entry e;
        Handles::instance().find(file, Kind::File, &e);
        ref.handle = Handles::instance().add(Kind::Group, e.file, &ref);
        *group = ref.handle;
        return int(DDC_NoError);
    });
}

// Adds a channel without values to a group of a file being written. Its type is fixed here, and
// each later append must match it.
int DDC_AddChannel(DDCChannelGroupHandle group, DDCDataType dataType, const char* name, const char* description,
    const char* unitString, DDCChannelHandle* channel)
{
    if (!channel)
        return DDC_InvalidArgument;
    *channel = 0;
    return withGroup(group, [&](Group& g) {
        if (!writable(*g.file))
            return int(DDC_CannotWriteToReadOnlyFile);
        // Void here means that the type has no counterpart in the file format, so no values of it
        // could be stored.
        if (tdsTypeOf(dataType) == TdsType::Void)
            return int(DDC_InvalidDataType);
        // A missing name has a code of its own for channels, while DDC_AddChannelGroup answers it
        // with DDC_InvalidArgument.
        if (!name || !*name)
            return int(DDC_InvalidChannelName);
        // Only channels of the same group are compared; another group may use the name again.
        for (const auto& c : g.channels) {
            if (c->name == name)
                return int(DDC_DuplicateChannelName);
        }
        auto c = std::make_unique<Channel>();
        c->group = &g;
        c->name = name;
        c->type = dataType;
        c->props.create("description", text(description));
        c->props.create("unit_string", text(unitString));
        Channel& ref = *c;
        g.channels.push_back(std::move(c));
        Entry e;
        // The group knows its file by a plain pointer. The shared reference that the new entry
        // needs comes from the table, through the file's own handle.
        Handles::instance().find(g.file->handle, Kind::File, &e);
        ref.handle = Handles::instance().add(Kind::Channel, e.file, &ref);
        *channel = ref.handle;
        return int(DDC_NoError);
    });
}

// Works on files being read and files being written alike, and matches the length of the list from
// DDC_GetChannelGroups.
int DDC_GetNumChannelGroups(DDCFileHandle file, size_t* count)
{
    if (!count)
        return DDC_InvalidArgument;
    return withFile(file, [&](File& f) {
        *count = f.groups.size();
        return int(DDC_NoError);
    });
}

int DDC_GetChannelGroups(DDCFileHandle file, std::vector<DDCChannelGroupHandle>& groups)
{
    // Emptied before the handle is checked, so the list is empty after a failure and never holds
    // handles of another file.
    groups.clear();
    return withFile(file, [&](File& f) {
        for (const auto& g : f.groups)
            groups.push_back(g->handle);
        return int(DDC_NoError);
    });
}

int DDC_GetNumChannels(DDCChannelGroupHandle group, size_t* count)
{
    if (!count)
        return DDC_InvalidArgument;
    return withGroup(group, [&](Group& g) {
        *count = g.channels.size();
        return int(DDC_NoError);
    });
}

int DDC_GetChannels(DDCChannelGroupHandle group, std::vector<DDCChannelHandle>& channels)
{
    // Emptied first for the same reason as in DDC_GetChannelGroups; the handles follow in the
    // order the group holds its channels.
    channels.clear();
    return withGroup(group, [&](Group& g) {
        for (const auto& c : g.channels)
            channels.push_back(c->handle);
        return int(DDC_NoError);
    });
}

// --- values -------------------------------------------------------------------------------------

int DDC_AppendDataValues(DDCChannelHandle channel, const uint8_t* values, size_t count)
{
    // The pointer type selects the overload and with it the type compared with the channel's. A
    // caller holding values of another type has to convert them first.
    return appendValues(channel, DDC_UInt8, values, count);
}
int DDC_AppendDataValues(DDCChannelHandle channel, const int16_t* values, size_t count)
{
    return appendValues(channel, DDC_Int16, values, count);
}
int DDC_AppendDataValues(DDCChannelHandle channel, const int32_t* values, size_t count)
{
    return appendValues(channel, DDC_Int32, values, count);
}
int DDC_AppendDataValues(DDCChannelHandle channel, const float* values, size_t count)
{
    return appendValues(channel, DDC_Float, values, count);
}
int DDC_AppendDataValues(DDCChannelHandle channel, const double* values, size_t count)
{
    return appendValues(channel, DDC_Double, values, count);
}
int DDC_AppendDataValues(DDCChannelHandle channel, const char* const* values, size_t count)
{
    // Here each value is a pointer to a text, so count is the number of texts and not of
    // characters.
    return appendValues(channel, DDC_String, values, count);
}
int DDC_AppendDataValues(DDCChannelHandle channel, const DDCTimestamp* values, size_t count)
{
    return appendValues(channel, DDC_Timestamp, values, count);
}
int DDC_SetDataValues(DDCChannelHandle channel, const double* values, size_t count)
{
    // Usable on a double channel as long as it has no values; further ones are added with
    // DDC_AppendDataValues.
    return setValues(channel, DDC_Double, values, count);
}

int DDC_GetDataType(DDCChannelHandle channel, DDCDataType* dataType)
{
    if (!dataType)
        return DDC_InvalidArgument;
    return withChannel(channel, [&](Channel& c) {
        *dataType = c.type;
        return int(DDC_NoError);
    });
}

// Returns the same count that setValues tests, so 0 also tells that DDC_SetDataValues is still
// possible.
int DDC_GetNumDataValues(DDCChannelHandle channel, uint64_t* count)
{
    if (!count)
        return DDC_InvalidArgument;
    return withChannel(channel, [&](Channel& c) {
        *count = c.count;
        return int(DDC_NoError);
    });
}

int DDC_GetDataValues(DDCChannelHandle channel, uint64_t first, size_t count, uint8_t* values)
{
    // In these overloads the pointer type names the type wanted in the buffer, which must have
    // room for count values.
    return getValues(channel, first, count, values, DDC_UInt8);
}
int DDC_GetDataValues(DDCChannelHandle channel, uint64_t first, size_t count, int16_t* values)
{
    return getValues(channel, first, count, values, DDC_Int16);
}
int DDC_GetDataValues(DDCChannelHandle channel, uint64_t first, size_t count, int32_t* values)
{
    return getValues(channel, first, count, values, DDC_Int32);
}
int DDC_GetDataValues(DDCChannelHandle channel, uint64_t first, size_t count, float* values)
{
    return getValues(channel, first, count, values, DDC_Float);
}
int DDC_GetDataValues(DDCChannelHandle channel, uint64_t first, size_t count, double* values)
{
    return getValues(channel, first, count, values, DDC_Double);
}

int DDC_GetDataValuesString(DDCChannelHandle channel, uint64_t first, size_t count, std::vector<std::string>& values)
{
    return withChannel(channel, [&](Channel& c) {
        File& f = *c.group->file;
        // The same rule as in getValues: reading needs a file that was opened, not one being
        // created.
        if (f.writing)
            return int(DDC_NotImplemented);
        return readStrings(f, c, first, count, values);
    });
}

// Separate from the numeric overloads because it uses its own reader and fills calendar components
// instead of numbers.
int DDC_GetDataValuesTimestampComponents(DDCChannelHandle channel, uint64_t first, size_t count, DDCTimestamp* values)
{
    return withChannel(channel, [&](Channel& c) {
        File& f = *c.group->file;
        if (f.writing)
            return int(DDC_NotImplemented);
        if (count > 0 && !values)
            return int(DDC_InvalidArgument);
        return readTimestamps(f, c, first, count, values);
    });
}

// --- properties ---------------------------------------------------------------------------------

int DDC_CreateFilePropertyV(DDCFileHandle file, const char* property, const DDCValue& value)
{
    // For a file "name" is no special case: createFile has already stored it, so creating it again
    // is refused as a duplicate, while setting it works.
    return withFile(file, [&](File& f) { return createProperty(targetOf(f), property, value); });
}
int DDC_SetFilePropertyV(DDCFileHandle file, const char* property, const DDCValue& value)
{
    return withFile(file, [&](File& f) { return setProperty(targetOf(f), property, value); });
}
int DDC_GetFileProperty(DDCFileHandle file, const char* property, DDCValue* value)
{
    return withFile(file, [&](File& f) { return getProperty(targetOf(f), property, value); });
}
int DDC_GetFilePropertyType(DDCFileHandle file, const char* property, DDCDataType* dataType)
{
    return withFile(file, [&](File& f) { return getPropertyType(targetOf(f), property, dataType); });
}
int DDC_FilePropertyExists(DDCFileHandle file, const char* property, int* exists)
{
    // The handle is still checked, so an invalid file gives an error code and not exists = 0.
    return withFile(file, [&](File& f) { return propertyExists(targetOf(f), property, exists); });
}
int DDC_GetNumFileProperties(DDCFileHandle file, size_t* count)
{
    return withFile(file, [&](File& f) { return propertyCount(targetOf(f), count); });
}
int DDC_GetFilePropertyNames(DDCFileHandle file, std::vector<std::string>& names)
{
    return withFile(file, [&](File& f) { return propertyNames(targetOf(f), names); });
}

int DDC_CreateChannelGroupProperty(DDCChannelGroupHandle group, const char* property, const DDCValue& value)
{
    // A group's "name" is refused here and in the set call, yet the get, type, exists, count and
    // names calls include it.
    return withGroup(group, [&](Group& g) { return createProperty(targetOf(g), property, value); });
}
int DDC_SetChannelGroupPropertyV(DDCChannelGroupHandle group, const char* property, const DDCValue& value)
{
    return withGroup(group, [&](Group& g) { return setProperty(targetOf(g), property, value); });
}
int DDC_GetChannelGroupProperty(DDCChannelGroupHandle group, const char* property, DDCValue* value)
{
    return withGroup(group, [&](Group& g) { return getProperty(targetOf(g), property, value); });
}
int DDC_GetChannelGroupPropertyType(DDCChannelGroupHandle group, const char* property, DDCDataType* dataType)
{
    return withGroup(group, [&](Group& g) { return getPropertyType(targetOf(g), property, dataType); });
}
int DDC_ChannelGroupPropertyExists(DDCChannelGroupHandle group, const char* property, int* exists)
{
    return withGroup(group, [&](Group& g) { return propertyExists(targetOf(g), property, exists); });
}
int DDC_GetNumChannelGroupProperties(DDCChannelGroupHandle group, size_t* count)
{
    return withGroup(group, [&](Group& g) { return propertyCount(targetOf(g), count); });
}
int DDC_GetChannelGroupPropertyNames(DDCChannelGroupHandle group, std::vector<std::string>& names)
{
    return withGroup(group, [&](Group& g) { return propertyNames(targetOf(g), names); });
}

int DDC_CreateChannelPropertyV(DDCChannelHandle channel, const char* property, const DDCValue& value)
{
    // Creating adds "description" and "unit_string" just once: DDC_AddChannel has stored both, so
    // a caller changes them with DDC_SetChannelPropertyV.
    return withChannel(channel, [&](Channel& c) { return createProperty(targetOf(c), property, value); });
}
int DDC_CreateChannelPropertyDouble(DDCChannelHandle channel, const char* property, double value)
{
    // The explicit DDCValue fixes the type as double, so later sets must pass a double as well.
    return DDC_CreateChannelPropertyV(channel, property, DDCValue(value));
}
// Collects the parts without testing them; createProperty does that through checkTime before the
// property is stored.
int DDC_CreateChannelPropertyTimestampComponents(DDCChannelHandle channel, const char* property, uint32_t year,
    uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second, double milliSecond)
{
    DDCTimestamp t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.milliSecond = milliSecond;
    return DDC_CreateChannelPropertyV(channel, property, DDCValue(t));
}
int DDC_SetChannelPropertyV(DDCChannelHandle channel, const char* property, const DDCValue& value)
{
    return withChannel(channel, [&](Channel& c) { return setProperty(targetOf(c), property, value); });
}
int DDC_GetChannelProperty(DDCChannelHandle channel, const char* property, DDCValue* value)
{
    return withChannel(channel, [&](Channel& c) { return getProperty(targetOf(c), property, value); });
}
int DDC_GetChannelPropertyType(DDCChannelHandle channel, const char* property, DDCDataType* dataType)
{
    return withChannel(channel, [&](Channel& c) { return getPropertyType(targetOf(c), property, dataType); });
}
// Reads a time property into components. value is written at the very end, so it keeps its old
// content on any error.
int DDC_GetChannelPropertyTimestampComponents(DDCChannelHandle channel, const char* property, DDCTimestamp* value)
{
    if (!value)
        return DDC_InvalidArgument;
    DDCValue v;
    if (int rc = DDC_GetChannelProperty(channel, property, &v); rc != DDC_NoError)
        return rc;
    // A text that looks like a date is not converted: a property of any other type is a mismatch.
    const auto* t = std::get_if<DDCTimestamp>(&v);
    if (!t)
        return DDC_PropertyDataTypeMismatch;
    // A time the file holds outside the calendar is refused, not guessed.
    TdmsTime check;
    if (int rc = timeFromComponents(*t, &check); rc != DDC_NoError)
        return rc;
    *value = *t;
    return DDC_NoError;
}
int DDC_ChannelPropertyExists(DDCChannelHandle channel, const char* property, int* exists)
{
    return withChannel(channel, [&](Channel& c) { return propertyExists(targetOf(c), property, exists); });
}
int DDC_GetNumChannelProperties(DDCChannelHandle channel, size_t* count)
{
    return withChannel(channel, [&](Channel& c) { return propertyCount(targetOf(c), count); });
}
int DDC_GetChannelPropertyNames(DDCChannelHandle channel, std::vector<std::string>& names)
{
    return withChannel(channel, [&](Channel& c) { return propertyNames(targetOf(c), names); });
}

// --- errors -------------------------------------------------------------------------------------

std::string DDC_GetFileWriteFailureCause(DDCFileHandle file)
{
    // Stays empty for an invalid handle as well as for a file without a noted failure. It has to
    // be asked before DDC_CloseFile, which forgets the handle.
    std::string cause;
    // withFile can only return a code, so the text leaves through the captured variable and the
    // code is ignored.
    withFile(file, [&](File& f) {
        cause = f.failureCause;
        return int(DDC_NoError);
    });
    return cause;
}

// The results are string literals: the caller must not free them, and they stay valid for the
// whole run. The German text also serves as the key for the translation, so changing a wording
// here needs the same change in the catalogue.
const char* DDC_GetLibraryErrorDescription(int errorCode)
{
    switch (errorCode) {
    // Success gives an empty text, so a caller can tell it from an error by the text alone.
    case DDC_NoError:
        return "";
    case DDC_OutOfMemory:
        return N_("Nicht genug Speicher.");
    case DDC_InvalidArgument:
        return N_("Ungültiges Argument.");
    case DDC_InvalidDataType:
        return N_("Ungültiger Datentyp.");
    case DDC_UnexpectedError:
        return N_("Unerwarteter Fehler beim Lesen oder Schreiben der Datei.");
    case DDC_InvalidFileHandle:
        return N_("Ungültiges Datei-Handle.");
    case DDC_InvalidChannelGroupHandle:
        return N_("Ungültiges Kanalgruppen-Handle.");
    case DDC_InvalidChannelHandle:
        return N_("Ungültiges Kanal-Handle.");
    case DDC_FileDoesNotExist:
        return N_("Die Datei existiert nicht.");
    case DDC_CannotWriteToReadOnlyFile:
        return N_("Die Datei ist nur zum Lesen geöffnet oder schon gespeichert.");
    case DDC_StorageCouldNotBeOpened:
        return N_("Die Datei konnte nicht geöffnet werden.");
    case DDC_FileAlreadyExists:
        return N_("Die Datei existiert bereits.");
    case DDC_PropertyDoesNotExist:
        return N_("Die Eigenschaft existiert nicht.");
    case DDC_PropertyDoesNotContainData:
        return N_("Die Eigenschaft enthält keinen Wert.");
    case DDC_NotImplemented:
        return N_("Nicht unterstützt: TDM-Dateien (XML mit Datendatei), verschachtelte Rohdaten und "
                  "Rohdaten im eigenen Format eines Messgeräts werden nicht gelesen oder geschrieben, nur TDMS.");
    case DDC_CouldNotSaveFile:
        return N_("Die Datei konnte nicht geschrieben werden.");
    case DDC_InvalidChannelName:
        return N_("Ungültiger Kanalname.");
    case DDC_DuplicateChannelName:
        return N_("Der Name ist in der Datei oder Gruppe schon vergeben.");
    case DDC_DataTypeNotSupported:
        return N_("Der Datentyp in der Datei wird nicht unterstützt.");
    case DDC_InvalidTimeValue:
        return N_("Ungültiger Zeitwert.");
    case DDC_ReplaceNotSupportedForSavedTDMSData:
        return N_("Schon geschriebene Werte können nicht ersetzt werden.");
    case DDC_PropertyDataTypeMismatch:
        return N_("Der Datentyp passt nicht zur Eigenschaft.");
    case DDC_ChannelDataTypeMismatch:
        return N_("Der Datentyp passt nicht zum Kanal.");
    case DDC_InvalidFileContent:
        return N_("Die Datei ist keine gültige TDMS-Datei oder beschädigt.");
    default:
        // Codes without a case of their own still get a message, so the result is never null.
        return N_("Unbekannter Fehler der TDMS-Bibliothek.");
    }
}
