#pragma once

// While it lives, the calling thread obeys file permissions even when it runs as root: the
// capabilities that override them are lowered for this thread and raised again afterwards.
// Without it, a test running as root could not meet a folder it may not read.
class ObeyFilePermissions {
public:
    ObeyFilePermissions();
    ~ObeyFilePermissions();
    ObeyFilePermissions(const ObeyFilePermissions&) = delete;
    ObeyFilePermissions& operator=(const ObeyFilePermissions&) = delete;

private:
    bool m_lowered = false;
    unsigned m_saved_effective = 0;
};
