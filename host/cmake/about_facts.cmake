# Writes the About facts header. Run at every build (cmake -P); the file is rewritten only when the
# commit or its state changed, so an unchanged tree keeps its build time and rebuilds nothing.
# Inputs: SOURCE_DIR, OUTPUT, SUITE_VERSION, RELEASE, TARGET, PROFILE, SHELL_VERSION.

set(commit "")
set(commit_date "")
set(build_number "")
set(modified "false")
if(EXISTS "${SOURCE_DIR}/.release-commit")
  file(STRINGS "${SOURCE_DIR}/.release-commit" commit LIMIT_COUNT 1)
  string(SUBSTRING "${commit}" 0 10 commit)
  set(git_state "clean, from .release-commit")
else()
  execute_process(COMMAND git rev-parse --short=10 HEAD WORKING_DIRECTORY "${SOURCE_DIR}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE commit ERROR_VARIABLE err
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    string(REPLACE "\n" " " err "${err}")
    set(git_state "git failed: ${err}")
    set(commit "")
  else()
    execute_process(COMMAND git show -s --format=%cI HEAD WORKING_DIRECTORY "${SOURCE_DIR}"
      OUTPUT_VARIABLE commit_date OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND git rev-list --count HEAD WORKING_DIRECTORY "${SOURCE_DIR}"
      OUTPUT_VARIABLE build_number OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND git diff --quiet HEAD -- WORKING_DIRECTORY "${SOURCE_DIR}"
      RESULT_VARIABLE dirty)
    if(dirty EQUAL 0)
      set(git_state "clean")
    else()
      set(git_state "modified")
      set(modified "true")
    endif()
  endif()
endif()

# Facts that decide whether the header must change (the build time is not among them).
set(key "${commit}|${commit_date}|${build_number}|${git_state}|${SUITE_VERSION}|${RELEASE}|${TARGET}|${PROFILE}|${SHELL_VERSION}")
string(SHA256 key_hash "${key}")
if(EXISTS "${OUTPUT}")
  file(STRINGS "${OUTPUT}" first_line LIMIT_COUNT 1)
  if(first_line STREQUAL "// facts ${key_hash}")
    return()
  endif()
endif()

string(TIMESTAMP built "%Y-%m-%dT%H:%M:%SZ" UTC)
foreach(var commit commit_date build_number git_state RELEASE)
  string(REPLACE "\\" "\\\\" ${var} "${${var}}")
  string(REPLACE "\"" "\\\"" ${var} "${${var}}")
endforeach()
file(WRITE "${OUTPUT}" "// facts ${key_hash}
#pragma once
// Generated at build time by host/cmake/about_facts.cmake; do not edit.
namespace elvo::host::facts {
inline constexpr const char* SUITE_VERSION = \"${SUITE_VERSION}\";
inline constexpr const char* RELEASE = \"${RELEASE}\";
inline constexpr const char* BUILD = \"${build_number}\";
inline constexpr const char* COMMIT = \"${commit}\";
inline constexpr const char* COMMIT_DATE = \"${commit_date}\";
inline constexpr bool MODIFIED = ${modified};
inline constexpr const char* GIT_STATE = \"${git_state}\";
inline constexpr const char* BUILT = \"${built}\";
inline constexpr const char* TARGET = \"${TARGET}\";
inline constexpr const char* PROFILE = \"${PROFILE}\";
inline constexpr const char* SHELL_VERSION = \"${SHELL_VERSION}\";
} // namespace elvo::host::facts
")
