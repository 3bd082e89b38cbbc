#include "net/udp/udp_settings.h"

#include "net/net_settings.h"

UdpClientPorts udp_ReadClientPorts() {
    UdpClientPorts ports;
    ports.port = cv::IPClientPort;
    ports.range = cv::IPClientPortRange;
    ports.mru = cv::IPClientPortMRU;
    return ports;
}

void udp_SaveClientPortMRU(std::int32_t mru) { cv::IPClientPortMRU = mru; }

std::int32_t udp_ReadDebugLevel() { return cv::UDPDebug; }

std::uint32_t udp_ReadClientBandwidth() {
    return cv::BandwidthTargetClient > 0 ? static_cast<std::uint32_t>(cv::BandwidthTargetClient) : 0;
}

const char* udp_ReadConfiguredIp() { return cv::IP; }
