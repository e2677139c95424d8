#pragma once

namespace kavrin::platform {

// While it lives, the mark that the program runs from its folder: on Windows a named mutex
// that setup and uninstall look for before they change that folder, so that they never
// replace or remove the files of a running program. Elsewhere there is no installer to ask,
// and it marks nothing.
class RunningMark
{
public:
    RunningMark();
    ~RunningMark();
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    void* m_mutex = nullptr;
};

} // namespace kavrin::platform
