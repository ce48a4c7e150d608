// The protocol and client versions, the feature set the client version switches on, and the login OS code.
#include "world/gamefeatures.h"

#include <initializer_list>

#include "stdext/exception.h"
#include "stdext/format.h"

namespace {

// Keeps the protocol and client versions and derives the feature set from the client version
// through a table of version rows. setClientVersion rebuilds the whole set, while
// setProtocolVersion stores only its number. Both return early for the current version and throw
// for an unsupported one before they change anything, so a refused version leaves the old state in
// place. Features switched by hand last until the client version next changes.
struct VersionFeatures {
    int version;
    std::initializer_list<int> features;
};

// Cumulative: a version switches on the features of every row it reaches.
const VersionFeatures versionFeatures[] = {
    {770, {42, 45, 63}}, {780, {43, 44, 46, 47, 48, 49}},
    {790, {51}},         {840, {1, 2, 6}},
    {841, {3, 61}},      {854, {14}},
    {860, {32}},         {862, {4}},
    {870, {7, 12, 23}},  {910, {5, 8, 9, 10, 11, 13, 15}},
    {940, {17}},         {953, {21, 24}},
    {960, {18, 20}},     {963, {52}},
    {980, {62, 64}},     {981, {35, 36}},
    {984, {40, 58}},     {1000, {41, 50}},
    {1035, {29, 53}},    {1036, {54, 55}},
    {1038, {57}},        {1050, {59}},
    {1053, {68}},        {1054, {66}},
    {1055, {70}},        {1057, {71}},
    {1061, {60}},        {1071, {65}},
    {1072, {67}},        {1074, {69}},
    {1080, {73}},        {1092, {75}},
    {1093, {74}},        {1094, {76}},
};

bool isSupported(int version)
{
    // 0 is also the initial value of both versions, so a caller can go back to the unset state.
    return version == 0 || (version >= 740 && version <= 1099);
}

} // namespace

std::size_t GameFeatures::position(Qvc::GameFeature feature)
{
    // Taken as unsigned, so negative numbers fall out with the ones above 100.
    const auto n = static_cast<unsigned>(feature);
    // As unsigned, -1 becomes 4294967295 and fails this one test, so no separate check for
    // negatives is needed.
    if(n >= Qvc::LastGameFeature)
        throw stdext::exception("invalid bitset position");
    return n;
}

void GameFeatures::setClientVersion(int version)
{
    if(version == m_clientVersion)
        return;
    if(!isSupported(version))
        throw stdext::exception(stdext::format("Client version %d not supported", version));

    m_features.reset();
    m_features.set(Qvc::GameCapitalisedNames);
    for(const VersionFeatures& row : versionFeatures) {
        // The rows must stay in ascending order, because the loop stops at the first one above the
        // version. Version 850 takes the rows from 770 to 841 and stops at 854; version 0 stops at
        // once and keeps only GameCapitalisedNames.
        if(version < row.version)
            break;
        for(int feature : row.features)
            m_features.set(feature);
    }
    m_clientVersion = version;
}

void GameFeatures::setProtocolVersion(int version)
{
    if(version == m_protocolVersion)
        return;
    if(!isSupported(version))
        throw stdext::exception(stdext::format("Protocol version %d not supported", version));
    m_protocolVersion = version;
}

int GameFeatures::getOs() const
{
    // A custom code of 0 counts as set; any negative number brings back the choice by system name.
    if(m_customOs >= 0)
        return m_customOs;
    if(m_osName == "windows")
        return 10;
    if(m_osName == "mac")
        return 12;
    return 11;
}
