#pragma once
// The commands of the entry list, grouped as they belong together. Each works on
// the list it is started from and the document that list shows; the list maps
// the command ids to them and owns them.

#include <string>
#include <vector>

class CBrennickDoc;
class CBrennickView;

class ListCommands {
public:
    ListCommands(CBrennickView& view, CBrennickDoc& doc) : view_(view), doc_(doc) {}

protected:
    CBrennickView& view_;  // the rows, the selection, listModified, the owner of message boxes
    CBrennickDoc& doc_;
};

// The add wizard, a folder dropped on the list and a copy of the selected entry.
class EntryCreationCommands : public ListCommands {
public:
    using ListCommands::ListCommands;
    void Add();
    void Copy();
    void Drop(const std::vector<std::string>& paths);
};

// Edit, delete, move up and move down of the selected row.
class EntryEditCommands : public ListCommands {
public:
    using ListCommands::ListCommands;
    void Edit();
    void Delete();
    void Up();
    void Down();
};

// Open, save and save as of a backup settings file.
class SettingsFileCommands : public ListCommands {
public:
    using ListCommands::ListCommands;
    void Open();
    void Save();
    void SaveAs();
    // The open's loading after its question and dialog: the file's entries as rows
    // in file order, listModified 0.
    void LoadIntoList(const std::string& path);

private:
    // Writes the rows' entries to path; false after the failure's message.
    bool SaveTo(const std::string& path);
};

// The options sheet over the application settings.
class OptionsCommand : public ListCommands {
public:
    using ListCommands::ListCommands;
    void Run();
};
