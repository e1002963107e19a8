#pragma once

#include "qz/qzHalvet/qzHalvetParser.h"
#include "qz/qzHalvet/qzHalvetTypes.h"

#include "base/qzJson.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>

namespace halvettest {

// A configuration read from a text (fails the test when the text does not read).
inline std::unique_ptr<THalvetJsonConfigV2> parsed(const QString& text)
{
    auto config = std::make_unique<THalvetJsonConfigV2>();
    THalvetJsonParserV2 parser;
    EXPECT_TRUE(parser.ParseHalvetJsonConfig(text, *config)) << text.toStdString();
    return config;
}

inline std::string str(const QString& s)
{
    return s.toStdString();
}

// The compact text of a module's "config" after ToJSONObject.
inline std::string configText(THalvetModuleBase& m)
{
    const THalvetJson* obj = m.ToJSONObject();
    if (!obj || !obj->contains("config"))
        return "<none>";
    return qz::JsonToCompact((*obj)["config"]);
}

// A module read through the parser from the text of one entry.
template <class T> std::unique_ptr<T> readModule(const QString& entry)
{
    THalvetJsonParserV2 parser;
    std::unique_ptr<THalvetModuleBase> m = parser.CreateModuleObjectFromJson(entry);
    auto* typed = dynamic_cast<T*>(m.get());
    EXPECT_NE(typed, nullptr) << entry.toStdString();
    if (!typed)
        return nullptr;
    (void)m.release();
    return std::unique_ptr<T>(typed);
}

} // namespace halvettest
