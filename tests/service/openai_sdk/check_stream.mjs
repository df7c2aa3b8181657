// Reads quillmate-service's chat stream through the official openai package, unchanged, and checks
// that what it puts together equals the service's whole answer to the same request.
// Usage: node check_stream.mjs PORT KEY
import assert from 'node:assert/strict';
import OpenAI from 'openai';

const [port, key] = process.argv.slice(2);
const client = new OpenAI({
  apiKey: 'not-used-by-the-service',
  baseURL: `http://127.0.0.1:${port}/openai/v1`,
  defaultQuery: { vantorkey: key },
  maxRetries: 0,
  timeout: 60000,
});

const weatherTool = {
  type: 'function',
  function: {
    name: '_generateWeather',
    description: 'The weather for a place',
    parameters: { type: 'object', properties: { q: { type: 'string' } }, required: ['q'] },
  },
};

function request(text) {
  return {
    model: 'gpt-4o',
    messages: [{ role: 'user', content: [{ type: 'text', text }] }],
    tools: [weatherTool],
    tool_choice: 'auto',
  };
}

// The streamed answer put together the way an SDK user does it.
async function streamed(text) {
  const stream = await client.chat.completions.create({ ...request(text), stream: true });
  const answer = { role: undefined, content: '', toolCalls: [], finishReason: null, chunks: 0 };
  for await (const chunk of stream) {
    assert.equal(chunk.object, 'chat.completion.chunk');
    answer.chunks += 1;
    const choice = chunk.choices[0];
    const delta = choice.delta ?? {};
    if (delta.role) answer.role = delta.role;
    if (typeof delta.content === 'string') answer.content += delta.content;
    for (const piece of delta.tool_calls ?? []) {
      const call = (answer.toolCalls[piece.index] ??= { id: '', name: '', arguments: '' });
      if (piece.id) call.id = piece.id;
      if (piece.function?.name) call.name += piece.function.name;
      if (piece.function?.arguments) call.arguments += piece.function.arguments;
    }
    if (choice.finish_reason) answer.finishReason = choice.finish_reason;
  }
  return answer;
}

async function whole(text) {
  const completion = await client.chat.completions.create(request(text));
  return completion.choices[0];
}

// A text answer.
{
  const text = 'Tell me something about foxes, with code';
  const [got, expected] = await Promise.all([streamed(text), whole(text)]);
  assert.equal(got.role, 'assistant');
  assert.ok(got.chunks > 3, `the answer came in ${got.chunks} chunks`);
  assert.equal(got.content, expected.message.content);
  assert.equal(got.toolCalls.length, 0);
  assert.equal(got.finishReason, 'stop');
}

// A tool call, its arguments in pieces.
{
  const text = "What's the weather in Zürich?";
  const [got, expected] = await Promise.all([streamed(text), whole(text)]);
  assert.equal(got.finishReason, 'tool_calls');
  assert.equal(got.toolCalls.length, 1);
  const [call] = got.toolCalls;
  assert.match(call.id, /^call_/);
  assert.equal(call.name, '_generateWeather');
  assert.equal(call.arguments, expected.message.tool_calls[0].function.arguments);
  assert.deepEqual(JSON.parse(call.arguments), { q: 'Zürich' });
}

// An error before the stream starts is the SDK's usual error.
{
  const wrong = new OpenAI({
    apiKey: 'x', baseURL: `http://127.0.0.1:${port}/openai/v1`, defaultQuery: { vantorkey: 'wrong' }, maxRetries: 0,
  });
  await assert.rejects(wrong.chat.completions.create({ ...request('hello'), stream: true }),
                       (error) => error.status === 401);
}

console.log('the openai package read the stream: text, tool call and error');
