#pragma once

#include <QString>

class HelpRequest;
class Prompts;
class SeedGenerator;
class SettingsStore;

// What the windows use from the application around them.
struct DialogServices {
    Prompts& prompts;
    HelpRequest& help;
    SettingsStore& settings;
    SeedGenerator& generator;
    QString title;  // the application title
};
