#pragma once

#include <QString>

// The framework's well-known folders. Each is created on first use.
namespace Ox {
// Per-user data folder; holds "config" with the task files.
QString appDataPath();
// Per-user cache folder for temporary files (web icons, probes).
QString tempPath();
// Default save folder: a product folder under the user's videos.
QString outputPath();
// The user's videos folder: where New Convert starts.
QString videoPath();
// The program's folder: the executable's, or CLIPFETCH_APP_DIR when set
// (test programs live elsewhere and point at the built program folder).
QString programDir();
// Folder of the preference store.
QString configPath();
}
