#pragma once

// Services for tests: records messages, answers save dialogs from a queue,
// and offers directories as drives.

#include "windows/toolkit/services.h"

#include <QStringList>

#include <deque>
#include <functional>

class FakeServices : public Services {
public:
    std::vector<Volume> volumes;          // the drives offered; the first is the system drive
    QStringList messages;                 // every message box's text
    std::deque<std::optional<std::string>> answers; // save dialog answers; nothing = cancel
    std::vector<std::string> offered;     // the names the save dialog offered
    std::function<void()> onMessage;      // runs while a message box would be open
    std::string home;                     // the home folder offered as a drive; empty for none
    std::deque<std::optional<std::string>> opened; // open dialog answers; nothing = cancel
    std::vector<std::string> openedIn;    // the folders the open dialog started in
    std::vector<std::string> recentImages; // as kept between runs

    void Message(QWidget*, const QString& text) override
    {
        messages << text;
        if (onMessage)
            onMessage();
    }
    std::optional<std::string> AskSaveFileName(QWidget*, const std::string& fileName) override
    {
        offered.push_back(fileName);
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::string> AskOpenFileName(QWidget*, const std::string& folder) override
    {
        openedIn.push_back(folder);
        if (opened.empty())
            return std::nullopt;
        auto answer = opened.front();
        opened.pop_front();
        return answer;
    }
    std::vector<std::string> RecentImages() override { return recentImages; }
    void SetRecentImages(const std::vector<std::string>& images) override { recentImages = images; }
    std::vector<Volume> Volumes() override { return volumes; }
    Volume SystemVolume() override { return volumes.front(); }
    std::string HomeFolder() override { return home; }
};
