// The INI profile classes: a file by path, and keyed text and integer access to one of its sections.
#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

// Raised by cProfile::Section when no path was set.
class ProfileError final : public std::exception {
public:
    static constexpr uint32_t EmptyPath = 0x80040201; // the application error base 0x80040000 + 513

    explicit ProfileError(uint32_t code) : code_(code) {}
    uint32_t Code() const { return code_; }
    // The code as a signed 32-bit number, as callers that print error numbers see it.
    int32_t Number() const { return int32_t(code_); }
    const char* what() const noexcept override { return "profile path is empty"; }

private:
    uint32_t code_;
};

// Every read and write goes straight to the file; nothing is cached.
class cProfileSection {
public:
    static constexpr int StringBufferSize = 1024; // so a value holds at most 1023 bytes of code page 932

    // Binds once; later calls change nothing.
    void internalInitialize(const QString& ProfileName, const QString& sectionName);

    QString StringValue(const QString& keyName, const QString& defaultValue) const;
    // An empty newValue stores the key with an empty value. defaultValue is not used.
    void StringValue(const QString& keyName, const QString& defaultValue, const QString& newValue);
    int32_t LongValue(const QString& keyName, int32_t defaultValue) const;
    // Stored as decimal text through the string write. defaultValue is not used.
    void LongValue(const QString& keyName, int32_t defaultValue, int32_t newValue);
    // Several string writes, in this order, in one rewrite of the file: a crash leaves all of
    // them or none. 0 when they were written, else the errno that kept them out (and the file as it was).
    int StringValues(const std::vector<std::pair<QString, QString>>& keysAndValues);

    QString ProfilePath() const { return profilePath_; }
    QString SectionName() const { return sectionName_; }

private:
    bool bound_ = false;
    QString profilePath_;
    QString sectionName_;
};

class cProfile {
public:
    // Write-only: there is no way to read the path back.
    void Name(const QString& newValue) { profilePath_ = newValue; }
    // A new section object on every call; throws ProfileError(EmptyPath) when no path is set.
    cProfileSection Section(const QString& Name) const;

private:
    QString profilePath_;
};

cProfile OpenProfile(const QString& path);
