#pragma once

// DBC templates: named DBC texts kept on the workstation, to be put into a dbc module of a framework
// configuration later. One folder per template below the suite's user data folder
// ("nuvoDevices/halvet/dbc_templates/"), named by the template name through MakeValidFileName, holding
// the DBC text ("dbc_template.dbc"; any "*.dbc" file is read, the first the listing gives) and
// "MetaInfos.json" (compact {"name", "description"}, ASCII).
//
// Add writes the DBC text with LF line ends and no byte-order mark; Save rewrites it as UTF-8 with a
// byte-order mark and CR LF. A new template never takes a folder that already exists on disk (two
// names may give the same folder name), so no template's files are overwritten.
//
// The store has no lock: the template dialog loads it on a pool thread while its actions are
// disabled; everything else uses it on the GUI thread.

#include <QString>

#include <memory>
#include <vector>

class THalvetDBCConfigTempalteItem {
public:
    QString Name;
    QString Description;
    QString DbcContent;
    QString AbsolutPath;
};

class THalvetCanDBCTemplateManager {
public:
    // BasePath starts as DefaultBasePath() (created).
    THalvetCanDBCTemplateManager();
    // A store over another folder (created).
    explicit THalvetCanDBCTemplateManager(QString aBasePath);

    // <local app data>/nuvoDevices/halvet/dbc_templates/
    static QString DefaultBasePath();

    QString BasePath;
    std::vector<std::unique_ptr<THalvetDBCConfigTempalteItem>> DBCTemplateList;
    int Count() const { return int(DBCTemplateList.size()); }

    // Reloads the list from the sub-folders of BasePath; the number of templates whose DBC text was
    // read. A meta file without "name" or "description" raises EReadError.
    int Load();
    bool LoadTemplate(const QString& aFolder);
    static bool ReadMetaInfos(const QString& aFolder, QString& aName, QString& aDesc);
    static bool WriteMetaInfos(const QString& aFolder, const QString& aName, const QString& aDesc);
    // The meta file's text (compact, keys in order, non-ASCII escaped).
    static QString MetaInfosText(const QString& aName, const QString& aDesc);

    // True when a template has that name, ignoring case.
    bool Exits(const QString& aName) const;
    THalvetDBCConfigTempalteItem* GetByName(const QString& aName) const;
    // The folder a template of this name gets.
    QString FolderFor(const QString& aName) const;

    // False for an empty name; raises qz::Exception ("DBC Template mit dem Namen ... existiert
    // bereits!") for a listed name or a name whose folder is already on disk.
    bool Add(const QString& aName, const QString& aDesc, const QString& aDbcContent);
    // Raises qz::Exception with the file error's message.
    bool Save(THalvetDBCConfigTempalteItem* aTemplate);
    bool Delete(THalvetDBCConfigTempalteItem* aTemplate);
    bool Delete(const QString& aName);

    // Creates the default templates (from the I/O modules' DBC texts, each when it is given) unless
    // a template of that name is there; the number created.
    int CreateDefaultTemplates();
};

// The process-wide store, made on first use.
THalvetCanDBCTemplateManager& GetHalvetCanDBCTemplateManager();
