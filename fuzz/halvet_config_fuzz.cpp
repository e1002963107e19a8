// Fuzz target of the framework configuration: any text parses into a configuration or fails with
// one of our errors (leaving the configuration as it was); what was read writes a plain ASCII text
// that reads again. The same bytes go through the four reply parsers, the text edits and the
// base64 decoding of DBC contents.

#include "qz/qzHalvet/qzHalvetParser.h"
#include "qz/qzHalvet/qzHalvetUtils.h"

#include "base/qzException.h"
#include "base/qzJson.h"
#include "platform/os/qzTextCodec.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void mustBeAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F || c.unicode() < 0x20) // DEL goes out as it is
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Our reader against the library's: the same texts accepted, the same values read. Ours also
    // refuses nesting beyond its limit, and text after a NUL byte (where the library stops reading).
    {
        const char* chars = reinterpret_cast<const char*>(data);
        const auto ours = qz::JsonParse(std::string_view(chars, size));
        const auto lib = nlohmann::ordered_json::parse(chars, chars + size, nullptr, false);
        if (ours.is_discarded() != lib.is_discarded()) {
            size_t opens = 0;
            for (size_t i = 0; i < size; ++i)
                opens += (chars[i] == '[' || chars[i] == '{') ? 1 : 0;
            const bool nul = std::memchr(chars, 0, size) != nullptr;
            if (!ours.is_discarded() || (opens <= 512 && !nul))
                std::abort();
        } else if (!ours.is_discarded() && qz::JsonToCompact(ours) != qz::JsonToCompact(lib)) {
            std::abort();
        }
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    THalvetJsonParserV2 parser;

    THalvetJsonConfigV2 config;
    const QString empty = config.ToJSON();
    bool read = false;
    try {
        read = parser.ParseHalvetJsonConfig(text, config);
    } catch (const qz::Exception&) {
        if (config.ToJSON() != empty)
            std::abort(); // a failed parse leaves the configuration as it was
    }
    if (read) {
        QString written;
        try {
            written = config.ToJSON();
        } catch (const qz::Exception&) {
            written.clear(); // a stored member of the wrong kind where a module writes (a section given as text)
        }
        if (!written.isEmpty()) {
            mustBeAscii(written);
            THalvetJsonConfigV2 again;
            try {
                if (!parser.ParseHalvetJsonConfig(written, again))
                    std::abort();
                // Our own text comes back byte-equal, and a second write equals the first.
                if (again.ToJSON() != written || config.ToJSON() != written)
                    std::abort();
            } catch (const qz::Exception&) {
                std::abort(); // our own text must read
            }
        }
    }

    try {
        THalvetModuleFactoryInstancePairList pairs;
        (void)parser.ParseModulesGet(text, pairs);
    } catch (const qz::Exception&) {
    }
    try {
        THalvetModuleInfosList infos;
        (void)parser.ParseModuleJsonStr(text, infos);
    } catch (const qz::Exception&) {
    }
    try {
        THalvetChannelList channels;
        (void)parser.ParseDataInfosJsonStr(text, channels);
    } catch (const qz::Exception&) {
    }
    try {
        THalvetValuePairList values;
        (void)parser.ParseDataValuesJsonStr(text, values);
    } catch (const qz::Exception&) {
    }
    try {
        if (auto module = parser.CreateModuleObjectFromJson(text))
            mustBeAscii(module->ToJSON());
    } catch (const qz::Exception&) {
    }
    try {
        QString edited = text;
        (void)parser.AddToPluginList(QStringLiteral("gps"), edited);
        (void)parser.RemoveFromPluginList(QStringLiteral("canbus"), edited);
    } catch (const qz::Exception&) {
    }
    // Our base64 reading against Qt's lenient one (blanks passed over, then the same text).
    {
        QByteArray clean;
        for (size_t i = 0; i < size; ++i) {
            const char c = static_cast<char>(data[i]);
            if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
                clean.append(c);
        }
        const QByteArray bytes = QByteArray::fromBase64(clean);
        const QString expected = qz::isValidUtf8(bytes) ? QString::fromUtf8(bytes) : qz::fromWindows1252(bytes);
        if (DecodeBase64ToString(std::string_view(reinterpret_cast<const char*>(data), size)) != expected)
            std::abort();
    }
    return 0;
}
