/*
 * Puts the app's name and version and the build facts into one object. The argument is ignored.
 * The keys are part of the answer's format, so renaming one changes what the page has to read.
 */
#include "about.hpp"

#include "about_facts.hpp"

namespace elvo::host {

Answer about_info(const Value&) {
    return Value{{"app", APP_NAME},
                 {"version", APP_VERSION},
                 {"suiteVersion", facts::SUITE_VERSION},
                 {"release", facts::RELEASE},
                 {"build", facts::BUILD},
                 {"commit", facts::COMMIT},
                 {"commitDate", facts::COMMIT_DATE},
                 {"modified", facts::MODIFIED},
                 {"gitState", facts::GIT_STATE},
                 {"built", facts::BUILT},
                 {"target", facts::TARGET},
                 {"profile", facts::PROFILE},
                 {"shellVersion", facts::SHELL_VERSION}};
}

} // namespace elvo::host
