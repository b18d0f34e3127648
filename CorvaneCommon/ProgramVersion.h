#pragma once
// The program's version text, version and build number: "24.04.0 (17891)".

const char* ProgramVersionText();
