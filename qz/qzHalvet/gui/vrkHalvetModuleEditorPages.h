#pragma once

// Which page the module editor shows for a module: one ordered table of rows (page class, class
// test, page factory). The rows are tested in order and the first whose test accepts the module
// wins; a test accepts the module's class and the classes derived from it, so a row of a derived
// class stands before the row of its base. A module no row accepts (and the "log" and device
// sections) is edited on the raw JSON page.
//
// The table is filled in one place, HalvetModuleEditorPageTable(); the page of a further module
// type joins with its row at its place in that list.

#include <QString>

#include <memory>
#include <vector>

class QWidget;
class THalvetModuleBase;
class TFormHalvetModuleEditorBaseTemplate;

struct THalvetModuleEditorPageRow {
    QString pageClass; // the page's class name; also the shell's slot for its one instance
    bool (*accepts)(const THalvetModuleBase& aModule);
    std::unique_ptr<TFormHalvetModuleEditorBaseTemplate> (*make)(QWidget* owner);
};

// The table in test order.
const std::vector<THalvetModuleEditorPageRow>& HalvetModuleEditorPageTable();
// The first row that accepts the module; nullptr for the raw JSON page.
const THalvetModuleEditorPageRow* FindModuleEditorPage(const THalvetModuleBase& aModule);
// The page class of the raw JSON page.
QString HalvetJsonPageClass();
