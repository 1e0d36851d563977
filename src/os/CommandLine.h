// Splitting a command line into program and arguments by the rules a Windows
// program's start-up code applies, so that command lines written for the
// system keep their meaning when the program is started without a shell.
//
// Rules:
// - Arguments are separated by runs of spaces and tabs.
// - The first argument (the program) ends at the first space or tab, or, when
//   it begins with a double quote, at the next double quote; backslashes have
//   no special meaning in it.
// - In every later argument, double quotes switch quoting on and off (spaces
//   and tabs inside quotes belong to the argument); a pair of double quotes
//   inside quotes stands for one literal quote; 2n backslashes before a quote
//   give n backslashes and the quote keeps its meaning, 2n + 1 backslashes
//   before a quote give n backslashes and a literal quote; other backslashes
//   are taken as they are.
// The line is GBK: a double-byte character is taken whole, so that a trail
// byte 0x5C is never read as a backslash. The arguments keep their bytes.
#pragma once

#include <string>
#include <vector>

// The arguments of the command line, the program first; empty when the line
// holds nothing but white space.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
