// The new general manager's profile while a franchise is being created: his
// names, office style, face and team, kept for the creation object, and the
// staff and facility levels of the teams' managers for the pages to compare.
#pragma once

#include "sys/automation.h"

#include <cstdint>
#include <string>

class CZRVGMCreateObject final : public sys::IDispatch {
public:
    // One reference for the caller; null when it cannot be made.
    static CZRVGMCreateObject* Create();

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

    // Names of 50 characters or more are refused (false, nothing kept).
    bool SetFirstName(const char* text);
    bool SetLastName(const char* text);
    const std::string& FirstName() const { return first_; }
    const std::string& LastName() const { return last_; }
    std::int32_t OfficeStyle() const { return officeStyle_; }
    std::int32_t FaceId() const { return face_; }
    std::int32_t HumanTeam() const { return humanTeam_; }
    void SetHumanTeam(std::int32_t team) { humanTeam_ = team; }

private:
    CZRVGMCreateObject() = default;
    ~CZRVGMCreateObject() = default;

    std::int32_t refs_ = 1;
    std::int32_t officeStyle_ = 0;
    std::int32_t humanTeam_ = 0;
    std::string first_, last_; // at most 49 characters each
    std::int32_t face_ = 0;
};
