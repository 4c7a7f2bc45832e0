#pragma once

class QWebPage;

// Keeps every media element of the page's frames muted, whatever their
// scripts do: for views that must never play sound (the hidden capture view).
void keepMediaMuted(QWebPage* page);
