#pragma once

// The one instance of a platform facility for this run: main installs the real one, tests a
// double. QM_PLATFORM_INSTANCE(Type) declares Type::instance() / Type::setInstance().
#define QM_PLATFORM_INSTANCE(Type)                                                                 \
public:                                                                                            \
    static Type *instance() { return slot(); }                                                     \
    static void setInstance(Type *facility) { slot() = facility; }                                 \
                                                                                                   \
private:                                                                                           \
    static Type *&slot()                                                                           \
    {                                                                                              \
        static Type *facility = nullptr;                                                           \
        return facility;                                                                           \
    }                                                                                              \
                                                                                                   \
public:
