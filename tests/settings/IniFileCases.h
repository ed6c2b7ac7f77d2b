// Deployment files as technicians write them, and as a settings editor might,
// with what reading them gives: the three values, or the errors (the file's
// name left out). The same table checks the reader against these results
// and, where Qt is built, against QSettings itself.
#pragma once

#include "DeploymentSource.h"

#include <string>
#include <vector>

struct IniCase {
    const char* name;
    std::string content;
    std::string expected;        // keys and sections case-sensitive (as on Linux)
    std::string expectedCaseless = {}; // where Windows differs (keys and sections in any case)
};

// "GuardCode|IdCodeA|IdCodeB", or the errors joined by "; " without the file name.
inline std::string Outcome(const TDeploymentResult& r, const std::string& name) {
    if (r.settings) return r.settings->GuardCode + "|" + r.settings->IdCodeA + "|" + r.settings->IdCodeB;
    std::string text;
    for (std::string e : r.errors) {
        if (e.compare(0, name.size() + 2, name + ": ") == 0) e.erase(0, name.size() + 2);
        text += (text.empty() ? "" : "; ") + e;
    }
    return text;
}

inline const std::vector<IniCase>& IniCases() {
    static const std::string demo = "[Device]\nGuardCode=123456789\nIdCodeA=ZK4-DEMO-IDCODEA\nIdCodeB=ZK4-DEMO-IDCODEB\n";
    static const std::string ok = "123456789|ZK4-DEMO-IDCODEA|ZK4-DEMO-IDCODEB";
    static const std::string guardMissing = "[Device] GuardCode is missing (nine ASCII digits)";
    static const std::string allMissing = guardMissing +
                                          "; [Device] IdCodeA is missing (16 printable ASCII characters)"
                                          "; [Device] IdCodeB is missing (16 printable ASCII characters)";
    // clang-format off
    static const std::vector<IniCase> cases = {
        {"Plain", demo, ok},
        {"ByteOrderMarkAndCrLf", "\xEF\xBB\xBF[Device]\r\nGuardCode=123456789\r\nIdCodeA=ZK4-DEMO-IDCODEA\r\nIdCodeB=ZK4-DEMO-IDCODEB\r\n", ok},
        {"BareCrLineEnds", "[Device]\rGuardCode=123456789\rIdCodeA=ZK4-DEMO-IDCODEA\rIdCodeB=ZK4-DEMO-IDCODEB", ok},
        {"BlanksAroundKeysAndValues", "  [ Device ]  \n\tGuardCode  =  123456789\t\n IdCodeA= ZK4-DEMO-IDCODEA \nIdCodeB =ZK4-DEMO-IDCODEB", ok},
        {"BlanksInsideAValueStay", "[Device]\nGuardCode=123456789\nIdCodeA = ZK4 DEMO IDCODEA\nIdCodeB=ZK4-DEMO-IDCODEB\n", "123456789|ZK4 DEMO IDCODEA|ZK4-DEMO-IDCODEB"},
        {"SemicolonComments", "; deployment values\n[Device] ; the reader/writer\nGuardCode=123456789 ; nine digits\n;IdCodeA=XXXXXXXXXXXXXXXX\nIdCodeA=ZK4-DEMO-IDCODEA\nIdCodeB=ZK4-DEMO-IDCODEB;\n", ok},
        {"HashLinesAreKeysOfTheirOwn", "# GuardCode=000000000\n[Device]\n#GuardCode=000000000\n# IdCodeA\nGuardCode=123456789\nIdCodeA=ZK4-DEMO-IDCODEA\nIdCodeB=ZK4-DEMO-IDCODEB\n", ok},
        {"HashAfterAValueIsPartOfIt", "[Device]\nGuardCode=123456789 # nine digits\nIdCodeA=ZK4-DEMO-IDCODEA\nIdCodeB=ZK4-DEMO-IDCODEB\n",
         "[Device] GuardCode is malformed: expected nine ASCII digits, found 23 characters"},
        {"QuotesKeepSemicolonCommaEqualsAndBlanks", "[Device]\nGuardCode=\"123456789\"\nIdCodeA=\" ;,=ABCDEFGHIJKL\"\nIdCodeB=\"ZK4-DEMO\"-IDCODEB\n",
         "123456789| ;,=ABCDEFGHIJKL|ZK4-DEMO-IDCODEB"},
        {"AQuoteSpansLines", "[Device]\nGuardCode=123456789\nIdCodeA=\"ZK4-DEMO\nIDCODEA\"\nIdCodeB=ZK4-DEMO-IDCODEB\n",
         "[Device] IdCodeA is malformed: expected 16 printable ASCII characters, found 16 characters"},
        {"CommaInAValue", "[Device]\nGuardCode=123456789\nIdCodeA=AB,CD-EFGH-IJKLM\nIdCodeB=ZK4-DEMO-IDCODEB\n", "123456789|AB,CD-EFGH-IJKLM|ZK4-DEMO-IDCODEB"},
        // An unquoted comma makes a list: the blanks round its items go.
        {"BlanksAfterACommaGo", "[Device]\nGuardCode=123456789\nIdCodeA=AB,  CD-EFGH-IJKLM\nIdCodeB=ZK4-DEMO-IDCODEB\n", "123456789|AB,CD-EFGH-IJKLM|ZK4-DEMO-IDCODEB"},
        {"EscapesAndContinuedLines", "[Device]\nGuardCode=1234\\\n56789\nIdCodeA=ZK4-DEMO\\055IDCODEA\nIdCodeB=\"\\x5aK4-DEMO-\\\"DCODEB\"\n",
         "123456789|ZK4-DEMO-IDCODEA|ZK4-DEMO-\"DCODEB"},
        {"EscapedNames", "[Dev%69ce]\nGuard%43ode=123456789\nId%U0043odeA=ZK4-DEMO-IDCODEA\nIdCodeB=ZK4-DEMO-IDCODEB\n", ok},
        {"LastOfTwoEqualKeysWins", demo + "[Device]\nGuardCode=987654321\n", "987654321|ZK4-DEMO-IDCODEA|ZK4-DEMO-IDCODEB"},
        {"KeysOutsideTheSection", "GuardCode=123456789\n[Other]\nIdCodeA=ZK4-DEMO-IDCODEA\n", allMissing},
        {"TopLevelPathIsNotRead", "[General]\nDevice\\GuardCode=123456789\nDevice/IdCodeA=ZK4-DEMO-IDCODEA\nDevice/IdCodeB=ZK4-DEMO-IDCODEB\n", allMissing},
        // QSettings parses the section a key's name sorts after: a section
        // [Device/...] that sorts between [Device] and GuardCode hides [Device].
        {"SubsectionSortingAfterTheKeys", demo + "[Device/Zone]\nNote=1\n", ok},
        {"SubsectionSortingBeforeTheKeys", demo + "[Device/Backup]\nNote=1\n", allMissing},
        {"LowerCaseNames", "[device]\nguardcode=123456789\nidcodea=ZK4-DEMO-IDCODEA\nIDCODEB=ZK4-DEMO-IDCODEB\n", allMissing, ok},
        {"FullWidthDigits", "[Device]\nGuardCode=１２３４５６７８９\nIdCodeA=ZK4-DEMO-IDCODEA\nIdCodeB=ZK4-DEMO-IDCODEB\n",
         "[Device] GuardCode is malformed: expected nine ASCII digits, found 9 characters"},
        {"ValuesQtWritesForNoText", "[Device]\nGuardCode=@Invalid()\nIdCodeA=@@ZK4-DEMO-IDCODE\nIdCodeB=@ByteArray(ZK4-DEMO-IDCODEB)\n",
         guardMissing},
        {"EmptyValues", "[Device]\nGuardCode=\nIdCodeA=\"\"\nIdCodeB=@Rect(1 2 3 4)\n", allMissing},
        {"Empty", "", allMissing},
        {"SectionWithoutItsBracket", "[Device\nGuardCode=123456789\nIdCodeA=ZK4-DEMO-IDCODEA\nIdCodeB=ZK4-DEMO-IDCODEB\n",
         "the settings file is not a valid INI file"},
    };
    // clang-format on
    return cases;
}
