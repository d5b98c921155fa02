#pragma once
// The commands of the entry list, grouped as they belong together. Each works on
// the list it is started from and on what it needs of the document that list
// shows: the entries, the settings file, or the application settings. The list
// maps the command ids to them and owns them.

#include <string>
#include <vector>

class CBrennickDoc;
class CBrennickView;
class EntryRegistry;
struct AppSettings;

class ListCommands {
public:
    explicit ListCommands(CBrennickView& view) : view_(view) {}

protected:
    CBrennickView& view_;  // the rows, the selection, listModified, the owner of message boxes
};

// The add wizard, a folder dropped on the list and a copy of the selected entry.
class EntryCreationCommands : public ListCommands {
public:
    EntryCreationCommands(CBrennickView& view, EntryRegistry& entries) : ListCommands(view), entries_(entries) {}
    void Add();
    void Copy();
    void Drop(const std::vector<std::string>& paths);

private:
    EntryRegistry& entries_;
};

// Edit, delete, move up and move down of the selected row.
class EntryEditCommands : public ListCommands {
public:
    EntryEditCommands(CBrennickView& view, EntryRegistry& entries) : ListCommands(view), entries_(entries) {}
    void Edit();
    void Delete();
    void Up();
    void Down();

private:
    EntryRegistry& entries_;
};

// Open, save and save as of a backup settings file.
class SettingsFileCommands : public ListCommands {
public:
    SettingsFileCommands(CBrennickView& view, CBrennickDoc& doc) : ListCommands(view), doc_(doc) {}
    void Open();
    void Save();
    void SaveAs();
    // The open's loading after its question and dialog: the file's entries as rows
    // in file order, listModified 0.
    void LoadIntoList(const std::string& path);

private:
    // Writes the rows' entries to path; false after the failure's message.
    bool SaveTo(const std::string& path);

    CBrennickDoc& doc_;
};

// The options sheet over the application settings.
class OptionsCommand : public ListCommands {
public:
    OptionsCommand(CBrennickView& view, AppSettings& settings) : ListCommands(view), settings_(settings) {}
    void Run();

private:
    AppSettings& settings_;
};
