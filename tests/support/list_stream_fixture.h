// What the display-list stream tests share: a session on a 64 x 48 window
// whose decoded packets can be read, glBegin/glEnd scenes that each test
// draws at once and from a list, and the comparison of the two streams.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "GL/gl.h"
#include "displaydrv/display_driver.h"
#include "oglnt/gl_context.h"
#include "oglnt/thread_records.h"
#include "tests/support/gl_frame.h"

namespace zt {

constexpr uint32_t kVertexPacketKind = 0x80;  // the header byte of a vertex packet

// One decoded packet: its first register, its kind and its data words.
struct Packet {
  uint32_t address, kind;
  std::vector<uint32_t> data;
  bool operator==(const Packet&) const = default;
};

class ListStreamSession : public frametest::GlSession {
 public:
  ListStreamSession() : GlSession(40, 30, 64, 48) {}
  GLContext* gc() { return CurrentThreadRecord()->currentContext; }
  sim::DisplayDriver& display() { return machine().part<sim::DisplayDriver>(); }
  std::vector<Packet> packets() {
    std::vector<Packet> out;
    for (const auto& p : display().log().packets) out.push_back({p.address, p.kind, p.data});
    return out;
  }
  // The packets the script sends, flushed, from a cleared log.
  std::vector<Packet> sent(const std::function<void()>& script) {
    glFlush();
    display().clearLog();
    script();
    glFlush();
    return packets();
  }
  // The window in pixels from the lower-left corner.
  void ortho() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 48, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
};

struct ListGroupScene {
  const char* name;
  std::function<void()> setUp;  // state for every run, not compiled
  std::function<void()> group;  // the compiled calls
};

// Colours per vertex, normals on some vertices, edge flags in line mode, and
// a strip longer than one vertex buffer.
inline std::vector<ListGroupScene> listGroupScenes() {
  return {
      {"coloured triangles", [] {},
       [] {
         glBegin(GL_TRIANGLES);
         glColor3f(1, 0, 0), glVertex2f(2, 2), glColor3f(0, 1, 0), glVertex2f(40, 4);
         glColor3f(0, 0, 1), glVertex2f(10, 40), glVertex2f(50, 10), glVertex2f(60, 40), glVertex2f(30, 44);
         glEnd();
       }},
      {"a lit quad strip with some normals",
       [] {
         glEnable(GL_LIGHTING);
         glEnable(GL_LIGHT0);
       },
       [] {
         glBegin(GL_QUAD_STRIP);
         for (int i = 0; i < 6; ++i) {
           if (i % 2 == 0) glNormal3f(0.1f * i, 0.2f, 1);
           glVertex2f(4.0f + 10 * i, 4), glVertex2f(4.0f + 10 * i, 40);
         }
         glEnd();
       }},
      {"a polygon with edge flags", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
       [] {
         glBegin(GL_POLYGON);
         glVertex2f(5, 5), glEdgeFlag(GL_FALSE), glVertex2f(50, 5), glEdgeFlag(GL_TRUE), glVertex2f(55, 40);
         glVertex2f(10, 44);
         glEnd();
       }},
      {"a strip cut into two blocks", [] {},
       [] {
         glBegin(GL_TRIANGLE_STRIP);
         for (int i = 0; i < 200; ++i) {
           glColor3f((i % 7) / 7.0f, (i % 5) / 5.0f, 0.5f);
           glVertex2f(0.3f * i, i % 2 == 0 ? 4.0f : 40.0f);
         }
         glEnd();
       }},
  };
}

// Draws the scene at once, then compiles it into the list and checks that
// compiling draws nothing, that calling the list sends the same packets, and
// that compiling it with GL_COMPILE_AND_EXECUTE sends them too, as does the
// list so compiled when called. Answers the packets of the calls given at
// once, empty when the scene could not be drawn.
inline std::vector<Packet> expectListSendsTheImmediateStream(ListStreamSession& s, const ListGroupScene& c,
                                                             GLuint list) {
  s.ortho();
  c.setUp();
  // Once first, so that the state the scene sets has reached the board
  // before the packets are compared.
  s.sent(c.group);
  const std::vector<Packet> immediate = s.sent(c.group);
  EXPECT_FALSE(immediate.empty());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  if (immediate.empty()) return {};

  const std::vector<Packet> compiling = s.sent([&] {
    glNewList(list, GL_COMPILE);
    c.group();
    glEndList();
  });
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  for (const Packet& p : compiling) EXPECT_NE(p.kind, kVertexPacketKind) << "nothing drawn while compiling";
  EXPECT_TRUE(s.sent([&] { glCallList(list); }) == immediate) << "the list called";
  EXPECT_TRUE(s.sent([&] { glCallList(list); }) == immediate) << "the list called again";
  EXPECT_TRUE(s.sent([&] {
    glNewList(list, GL_COMPILE_AND_EXECUTE);
    c.group();
    glEndList();
  }) == immediate)
      << "compiled and executed at once";
  EXPECT_TRUE(s.sent([&] { glCallList(list); }) == immediate) << "the list compiled and executed, called";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  return immediate;
}

}  // namespace zt
