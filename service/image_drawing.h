#pragma once

#include <string>

// Pictures for demo mode, drawn from the prompt: the same prompt, style, size and variant always
// give the same PNG. Needs a QGuiApplication (for fonts); painting is serialised internally.
namespace ImageDrawing {
// The PNG file bytes.
std::string drawPng(const std::string &prompt, const std::string &style, int width, int height, int variant);
// Parses "WxH" within 16..2048 on each side; false when it is not that.
bool parseResolution(const std::string &text, int &width, int &height);
} // namespace ImageDrawing
