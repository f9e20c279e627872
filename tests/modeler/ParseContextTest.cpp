/*
 * Compiles a function that sums a range, prints its compiled code word by word, and checks that
 * calling it with 10 gives 55.
 */
#include "../support/QzpSourceSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpSourceTest;

class ParseContextTest : public QzpSourceTest {};

TEST_F(ParseContextTest, Smoke) {
    compile("function f(n) {\n  local s = 0;\n  for [i in 1..n] s += i;\n  return s;\n}\n");
    for (auto& w : words(code("f"))) std::printf("%s\n", w.c_str());
    Value r = callGlobal(mainModule(), "f", {Value::integer(10)});
    EXPECT_EQ(r.i, 55);
}

}  // namespace
}  // namespace tarvek::qzp
