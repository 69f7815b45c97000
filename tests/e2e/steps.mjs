// Steps: the test hands a page expressions to run, one at a time. The page long-polls a path of
// its own for the next expression (stepLoop), awaits it and reports { type: 'step', id, value }
// or { ..., error }; Steps.run resolves with that outcome.
import assert from 'node:assert/strict';

// Hands the page its steps: the route answers the page's long poll with the next step.
export class Steps {
    constructor(service) {
        this.service = service;
        this.queued = [];
        this.polls = [];
        this.count = 0;
        this.route = (request, response) => {
            const give = (text) => {
                response.writeHead(200, { 'content-type': 'application/json', 'cache-control': 'no-store' });
                response.end(text);
            };
            if (this.queued.length > 0) give(this.queued.shift());
            else this.polls.push(give);
        };
    }

    // Runs `expression` in the page and resolves with { value } or { error }.
    async run(client, expression) {
        const id = ++this.count;
        const text = JSON.stringify({ id, expression });
        if (this.polls.length > 0) this.polls.shift()(text);
        else this.queued.push(text);
        const { data } = await client.until(this.service.nextReport({ type: 'step', id }));
        const { type, id: _, ...outcome } = data;
        return outcome;
    }

    // The value of `expression`; fails the test on a rejection.
    async value(client, expression) {
        const outcome = await this.run(client, expression);
        assert.ok(!('error' in outcome), `${expression} failed: ${JSON.stringify(outcome.error)}`);
        return outcome.value;
    }
}

// The page's side, as script text for an async function: runs forever, one step at a time.
export function stepLoop(stepPath) {
    return `for (;;) {
        const { id, expression } = await (await fetch(${JSON.stringify(stepPath)}, { cache: 'no-store' })).json();
        let outcome;
        try {
            outcome = { value: await (0, eval)(expression) };
        } catch (error) {
            outcome = { error: error instanceof Error ? error.name + ': ' + error.message : error };
        }
        await report({ type: 'step', id, ...outcome });
    }`;
}
