// Whether the test runs under Wine, whose behaviour differs from Windows in a
// few documented places; a test that meets one skips and says why.
#ifndef KILN_TESTS_SUPPORT_WINE_H_
#define KILN_TESTS_SUPPORT_WINE_H_

namespace kiln::test {

bool RunningUnderWine();

}  // namespace kiln::test

#endif  // KILN_TESTS_SUPPORT_WINE_H_
